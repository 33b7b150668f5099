// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/cli/SystemPaths.h"

#include <windows.h>

#include <shellapi.h>

#include "text/Utf8.h"

namespace {

std::wstring AnsiToWide(const char* text)
{
    const int units = ::MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (units <= 1) {
        return {};
    }
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), units);
    wide.pop_back();  // the terminator
    return wide;
}

// Frees what CommandLineToArgvW hands out.
class CArgumentList {
public:
    CArgumentList() : m_list(::CommandLineToArgvW(::GetCommandLineW(), &m_count)) {}
    ~CArgumentList() { ::LocalFree(m_list); }
    CArgumentList(const CArgumentList&) = delete;
    CArgumentList& operator=(const CArgumentList&) = delete;

    int Count() const { return m_list != nullptr ? m_count : 0; }
    const wchar_t* At(int index) const { return m_list[index]; }

private:
    int m_count = 0;
    LPWSTR* m_list;
};

}  // namespace

// The C runtime's argv holds the arguments in the ANSI code page, where a character
// the code page lacks is lost; the wide command line keeps it. Split as the runtime
// splits it; should that fail, argv is all there is.
std::vector<std::string> ProgramArguments(int argc, char** argv)
{
    const CArgumentList wide;
    std::vector<std::string> arguments;
    if (wide.Count() == argc) {
        for (int i = 1; i < wide.Count(); ++i) {
            arguments.push_back(sys::WideToUtf8(wide.At(i)));
        }
        return arguments;
    }
    for (int i = 1; i < argc; ++i) {
        arguments.push_back(sys::WideToUtf8(AnsiToWide(argv[i])));
    }
    return arguments;
}

std::filesystem::path PathOfArgument(const std::string& argument)
{
    return std::filesystem::path(sys::Utf8ToWide(argument));
}

std::wstring ArgumentText(const std::string& text)
{
    return sys::Utf8ToWide(text);
}

std::string ShownPath(const std::filesystem::path& path)
{
    return sys::WideToUtf8(path.native());
}
