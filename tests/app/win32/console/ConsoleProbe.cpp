// SPDX-License-Identifier: GPL-2.0-or-later
// Runs a command line on a console of its own and writes what the console shows to a
// file, for the tests of console output: UTF-8, one line per row up to the cursor,
// each as "<attribute of its first cell, hex> <text without trailing blanks>", after
// a first line with the console's output mode (hex) once the command has ended.
// Exits with the command's exit code; 90 when no usable console can be made, 91 when
// the command cannot be started. A process of its own, so the test's output is left
// alone.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string Utf8(const std::wstring& text)
{
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                           nullptr);
    std::string bytes(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr, nullptr);
    return bytes;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3) {
        return 2;
    }
    ::FreeConsole();
    if (!::AllocConsole()) {
        return 90;
    }
    SECURITY_ATTRIBUTES inherit = {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE screen = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        &inherit, OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info = {};
    if (screen == INVALID_HANDLE_VALUE || !::GetConsoleScreenBufferInfo(screen, &info)) {
        return 90;
    }
    // Wide enough that no report line wraps.
    const SHORT width = 400;
    ::SetConsoleScreenBufferSize(screen, COORD{width, 300});

    std::wstring commandLine = argv[2];
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = screen;
    startup.hStdError = screen;
    PROCESS_INFORMATION process = {};
    if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                          &process)) {
        return 91;
    }
    ::CloseHandle(process.hThread);
    DWORD code = 1;
    ::WaitForSingleObject(process.hProcess, 120000);
    ::GetExitCodeProcess(process.hProcess, &code);
    ::CloseHandle(process.hProcess);

    std::FILE* out = ::_wfopen(argv[1], L"wb");
    if (out == nullptr) {
        return 2;
    }
    DWORD mode = 0;
    ::GetConsoleMode(screen, &mode);
    std::fprintf(out, "%lx\n", static_cast<unsigned long>(mode));
    ::GetConsoleScreenBufferInfo(screen, &info);
    for (SHORT y = 0; y < info.dwCursorPosition.Y; ++y) {
        std::wstring text(static_cast<std::size_t>(width), L' ');
        DWORD count = 0;
        ::ReadConsoleOutputCharacterW(screen, text.data(), width, COORD{0, y}, &count);
        text.resize(count);
        while (!text.empty() && text.back() == L' ') {
            text.pop_back();
        }
        WORD attribute = 0;
        ::ReadConsoleOutputAttribute(screen, &attribute, 1, COORD{0, y}, &count);
        std::fprintf(out, "%x %s\n", attribute, Utf8(text).c_str());
    }
    std::fclose(out);
    return static_cast<int>(code);
}
