// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/cli/SystemPaths.h"

#include <windows.h>

#include <shellapi.h>

#include <chrono>
#include <thread>

#include "text/Utf8.h"

namespace {

// The system's own words for an error, on one line.
std::string ErrorText(DWORD code)
{
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    std::wstring text = length > 0 && buffer != nullptr ? std::wstring(buffer, length) : std::wstring();
    ::LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' || text.back() == L'.')) {
        text.pop_back();
    }
    return text.empty() ? "error " + std::to_string(code) : sys::WideToUtf8(text);
}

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

// MoveFileExW renames within the folder in one step, as rename(2) does. A reader that
// opened the old file with FILE_SHARE_DELETE keeps reading it whole; one that did not
// (most programs) blocks the rename while it holds the file, so the rename is tried
// again for a while before the run gives up with the old file left in place.
bool RenameOver(const std::filesystem::path& from, const std::filesystem::path& to, std::string& error)
{
    constexpr int kAttempts = 40;
    constexpr auto kPause = std::chrono::milliseconds(50);
    DWORD code = ERROR_SUCCESS;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return true;
        }
        code = ::GetLastError();
        const DWORD attributes = ::GetFileAttributesW(to.c_str());
        const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        const bool held = code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION || code == ERROR_ACCESS_DENIED;
        if (folder || !held) {
            break;
        }
        std::this_thread::sleep_for(kPause);
    }
    error = "cannot replace '" + ShownPath(to) + "': " + ErrorText(code);
    return false;
}
