// SPDX-License-Identifier: GPL-2.0-or-later
// kestrove-cli.exe writing to a console: through WriteConsoleW, so that characters
// beyond the ANSI code page show, and in colour through the console's
// virtual-terminal mode. A probe program makes the console and reads it back.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "text/Utf8.h"
#include "tests/app/CliRun.h"

namespace fs = std::filesystem;

namespace {

bool UnderWine()
{
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

constexpr int kNoConsole = 90;

struct ConsoleRow {
    WORD attribute = 0;
    std::wstring text;
};

struct ConsoleView {
    int status = -1;
    DWORD mode = 0;
    std::vector<ConsoleRow> rows;
};

// Runs kestrove-cli in dir with its output and errors on a new console.
ConsoleView RunOnConsole(const fs::path& dir, const std::wstring& arguments)
{
    static int s_runs = 0;
    const fs::path screen = dir / ("console-" + std::to_string(++s_runs) + ".txt");
    const std::wstring probe = sys::Utf8ToWide(KESTROVE_CONSOLE_PROBE);
    std::wstring commandLine = L"\"" + probe + L"\" \"" + screen.wstring() + L"\" \"\\\"" +
                               sys::Utf8ToWide(KESTROVE_CLI) + L"\\\" " + arguments + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    ConsoleView view;
    if (!::CreateProcessW(probe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr,
                          dir.wstring().c_str(), &startup, &info)) {
        return view;
    }
    ::CloseHandle(info.hThread);
    DWORD code = 1;
    ::WaitForSingleObject(info.hProcess, 120000);
    ::GetExitCodeProcess(info.hProcess, &code);
    ::CloseHandle(info.hProcess);
    view.status = static_cast<int>(code);
    std::istringstream lines(ReadFile(screen));
    std::string line;
    if (std::getline(lines, line)) {
        view.mode = static_cast<DWORD>(std::stoul(line, nullptr, 16));
    }
    while (std::getline(lines, line)) {
        const std::size_t blank = line.find(' ');
        ConsoleRow row;
        row.attribute = static_cast<WORD>(std::stoul(line.substr(0, blank), nullptr, 16));
        row.text = blank == std::string::npos ? L"" : sys::Utf8ToWide(line.substr(blank + 1));
        view.rows.push_back(std::move(row));
    }
    return view;
}

// TERM as the program sees it, for a scope: unset where value is null.
class CScopedTerm {
public:
    explicit CScopedTerm(const wchar_t* value) { ::SetEnvironmentVariableW(L"TERM", value); }
    ~CScopedTerm() { ::SetEnvironmentVariableW(L"TERM", nullptr); }
    CScopedTerm(const CScopedTerm&) = delete;
    CScopedTerm& operator=(const CScopedTerm&) = delete;
};

void CopyFixtures(const fs::path& dir)
{
    for (const char* file : {"processes.txt", "services.txt"}) {
        ASSERT_TRUE(::CopyFileW(sys::Utf8ToWide(std::string(KESTROVE_TEST_DATA) + "/reports/" + file).c_str(),
                                (dir / file).wstring().c_str(), FALSE));
    }
}

// Wine makes a console only where it has a display (the test command gives it one);
// real Windows always does.
#define SKIP_WITHOUT_CONSOLE(view)                                                   \
    if ((view).status == kNoConsole && UnderWine() && std::getenv("DISPLAY") == nullptr) { \
        GTEST_SKIP() << "Wine has no display here, so no console";                   \
    }

TEST(CliConsole, PlainTextShowsEveryCharacter)
{
    TempDir dir;
    // A running program in a folder named in Cyrillic letters, which code page 1252
    // lacks: the report names it with its path.
    const fs::path folder = dir.Path() / L"\u0436\u0443\u043a";
    ASSERT_TRUE(::CreateDirectoryW(folder.wstring().c_str(), nullptr));
    const fs::path program = folder / L"avguard.exe";
    ASSERT_TRUE(::CopyFileW(KESTROVE_WAITING_CHILD, program.wstring().c_str(), TRUE));
    SECURITY_ATTRIBUTES inherit = {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    ASSERT_TRUE(::CreatePipe(&read, &write, &inherit, 0));
    ::SetHandleInformation(write, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = read;
    PROCESS_INFORMATION child = {};
    std::wstring childLine = L"\"" + program.wstring() + L"\"";
    ASSERT_TRUE(::CreateProcessW(program.wstring().c_str(), childLine.data(), nullptr, nullptr, TRUE,
                                 DETACHED_PROCESS, nullptr, nullptr, &startup, &child));
    ::CloseHandle(read);
    ::CloseHandle(child.hThread);

    const ConsoleView view = RunOnConsole(dir.Path(), L"--mode processes --format plain");
    ::CloseHandle(write);
    ::WaitForSingleObject(child.hProcess, 30000);
    ::CloseHandle(child.hProcess);
    ::DeleteFileW(program.wstring().c_str());
    ::RemoveDirectoryW(folder.wstring().c_str());

    SKIP_WITHOUT_CONSOLE(view);
    EXPECT_EQ(view.status, 0);
    bool found = false;
    for (const ConsoleRow& row : view.rows) {
        found = found || row.text.find(L"\\\u0436\u0443\u043a\\avguard.exe -> Avira") != std::wstring::npos;
    }
    EXPECT_TRUE(found);
    ASSERT_FALSE(view.rows.empty());
    EXPECT_EQ(view.rows.back().text.rfind(L"Number of processes: ", 0), 0u) << sys::WideToUtf8(view.rows.back().text);
}

// On a console the default is colour: the program switches the console's
// virtual-terminal mode on and writes the colour sequences. Real Windows shows the
// lines in their colours, not the sequences; Wine 8's console takes the mode but shows
// the sequences as text, so there they are checked as written.
TEST(CliConsole, ColoursUseTheVirtualTerminalModeWhichWineShowsAsText)
{
    TempDir dir;
    CopyFixtures(dir.Path());
    const CScopedTerm term(nullptr);
    const ConsoleView view = RunOnConsole(dir.Path(), L"--emulation --mode services-only");
    SKIP_WITHOUT_CONSOLE(view);
    ASSERT_EQ(view.status, 0);
    EXPECT_NE(view.mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING, 0u);
    ASSERT_GE(view.rows.size(), 3u);
    if (UnderWine()) {
        EXPECT_EQ(view.rows[0].text.rfind(L"\x1b[38;2;", 0), 0u) << sys::WideToUtf8(view.rows[0].text);
        EXPECT_NE(view.rows[0].text.find(L"Windows Firewall"), std::wstring::npos);
        EXPECT_EQ(view.rows[1].text, L"Windows Audio");
        EXPECT_EQ(view.rows[2].text, L"\x1b[38;2;255;0;0mTrueVector Internet Monitor: ZoneAlarm\x1b[0m");
        return;
    }
    for (const ConsoleRow& row : view.rows) {
        EXPECT_EQ(row.text.find(L'\x1b'), std::wstring::npos) << sys::WideToUtf8(row.text);
    }
    EXPECT_NE(view.rows[0].text.find(L"Windows Firewall"), std::wstring::npos);
    EXPECT_EQ(view.rows[1].text, L"Windows Audio");
    EXPECT_EQ(view.rows[2].text, L"TrueVector Internet Monitor: ZoneAlarm");
    EXPECT_NE(view.rows[0].attribute, view.rows[1].attribute);
    EXPECT_NE(view.rows[2].attribute, view.rows[1].attribute);
}

// A console in a program that shows no colours (Emacs, say) sets TERM=dumb: the
// report is plain there, whether the colours were the default or asked for.
TEST(CliConsole, TermDumbGetsNoColourCodes)
{
    TempDir dir;
    CopyFixtures(dir.Path());
    const CScopedTerm term(L"dumb");
    for (const wchar_t* arguments : {L"--emulation --mode services-only", L"--emulation --mode services-only --format ansi"}) {
        const ConsoleView view = RunOnConsole(dir.Path(), arguments);
        SKIP_WITHOUT_CONSOLE(view);
        ASSERT_EQ(view.status, 0);
        ASSERT_GE(view.rows.size(), 3u);
        for (const ConsoleRow& row : view.rows) {
            EXPECT_EQ(row.text.find(L'\x1b'), std::wstring::npos) << sys::WideToUtf8(row.text);
        }
        EXPECT_EQ(view.rows[2].text, L"TrueVector Internet Monitor: ZoneAlarm");
    }
}

}  // namespace
