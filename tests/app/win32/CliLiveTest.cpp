// SPDX-License-Identifier: GPL-2.0-or-later
// kestrove-cli.exe on the live Windows system: every mode finds this test's own child,
// and the text reaches a file in the encoding each format calls for.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>

#include "text/Utf8.h"
#include "tests/app/CliRun.h"

namespace fs = std::filesystem;

namespace {

// A copy of the waiting child under a name that a table knows, started with its input
// held open; stopped and removed at the end.
class KnownChild {
public:
    explicit KnownChild(const fs::path& folder) : m_folder(folder / L"\u00e9t\u00e9"), m_path(m_folder / L"avguard.exe")
    {
        if (!::CreateDirectoryW(m_folder.wstring().c_str(), nullptr) ||
            !::CopyFileW(KESTROVE_WAITING_CHILD, m_path.wstring().c_str(), TRUE)) {
            return;
        }
        SECURITY_ATTRIBUTES inherit = {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        HANDLE read = nullptr;
        HANDLE output = nullptr;
        HANDLE childOutput = nullptr;
        if (!::CreatePipe(&read, &m_input, &inherit, 0) || !::CreatePipe(&output, &childOutput, &inherit, 0)) {
            return;
        }
        ::SetHandleInformation(m_input, HANDLE_FLAG_INHERIT, 0);
        ::SetHandleInformation(output, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = read;
        startup.hStdOutput = childOutput;
        startup.hStdError = childOutput;
        PROCESS_INFORMATION info = {};
        std::wstring commandLine = L"\"" + m_path.wstring() + L"\"";
        if (::CreateProcessW(m_path.wstring().c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                             nullptr, &startup, &info)) {
            ::CloseHandle(info.hThread);
            m_process = info.hProcess;
            m_pid = info.dwProcessId;
        }
        ::CloseHandle(read);
        ::CloseHandle(childOutput);
        char first = 0;
        DWORD count = 0;
        ::ReadFile(output, &first, 1, &count, nullptr);  // it runs once it has written
        ::CloseHandle(output);
    }
    ~KnownChild()
    {
        if (m_input != nullptr) {
            ::CloseHandle(m_input);
        }
        if (m_process != nullptr) {
            ::WaitForSingleObject(m_process, 30000);
            ::CloseHandle(m_process);
        }
        ::DeleteFileW(m_path.wstring().c_str());
        ::RemoveDirectoryW(m_folder.wstring().c_str());
    }
    KnownChild(const KnownChild&) = delete;
    KnownChild& operator=(const KnownChild&) = delete;

    DWORD Pid() const { return m_pid; }
    // The path as the system reports it.
    std::wstring Path() const
    {
        wchar_t full[MAX_PATH] = {};
        const DWORD length = ::GetLongPathNameW(m_path.wstring().c_str(), full, MAX_PATH);
        return std::wstring(full, length < MAX_PATH ? length : 0);
    }

private:
    fs::path m_folder;
    fs::path m_path;
    HANDLE m_input = nullptr;
    HANDLE m_process = nullptr;
    DWORD m_pid = 0;
};

std::string AnsiBytes(const std::wstring& text)
{
    const int size = ::WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                           nullptr);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr, nullptr);
    return bytes;
}

TEST(CliLive, EveryModeListsThisSystem)
{
    TempDir dir;
    KnownChild child(dir.Path());
    ASSERT_NE(child.Pid(), 0u);
    const std::string pid = std::to_string(child.Pid());
    const std::string path = sys::WideToUtf8(child.Path());
    ASSERT_FALSE(path.empty());

    struct Case {
        const char* mode;
        std::string expected;
    };
    const Case cases[] = {
        {"simple", "antivirus process from Avira detected\n"},
        {"processes", pid + " " + path},
        {"services", pid + " " + path},
        {"modules", "-- " + path},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const CliRun run = RunCli(dir.Path(), {"--mode", c.mode, "--pid", "--format", "plain"});
        EXPECT_EQ(run.status, 0);
        EXPECT_NE(run.out.find(c.expected), std::string::npos) << run.out.substr(0, 3000);
        EXPECT_NE(run.err.find("Number of processes: "), std::string::npos);
    }

    // The system's services, no process.
    const CliRun services = RunCli(dir.Path(), {"--mode", "services-only", "--format", "plain"});
    EXPECT_EQ(services.status, 0);
    EXPECT_EQ(services.err, "Number of processes: n.a.\n");
    EXPECT_EQ(services.out.find(path), std::string::npos);
}

// Plain text to a file is UTF-8; the mark-up forms are the clipboard's bytes, in the
// user's ANSI code page. The child's folder holds letters with an acute accent.
TEST(CliLive, PlainTextIsUtf8AndMarkupTheAnsiCodePage)
{
    TempDir dir;
    KnownChild child(dir.Path());
    ASSERT_NE(child.Pid(), 0u);
    ASSERT_NE(::GetACP(), static_cast<UINT>(CP_UTF8));
    const std::wstring path = child.Path();

    // The child's copy is unsigned, so its line also says that it is not verified.
    const CliRun plain = RunCli(dir.Path(), {"--mode", "processes", "--format", "plain"});
    EXPECT_NE(plain.out.find(sys::WideToUtf8(path) + " -> Avira [not verified: unsigned]\n"), std::string::npos)
        << plain.out.substr(0, 3000);
    EXPECT_EQ(plain.out.find('\r'), std::string::npos);

    const CliRun bbcode = RunCli(dir.Path(), {"--mode", "processes", "--format", "bbcode"});
    EXPECT_NE(bbcode.out.find("[color=#FF9900]" + AnsiBytes(path) + " -> Avira [not verified: unsigned][/color]\r\n"),
              std::string::npos)
        << bbcode.out.substr(0, 3000);
    EXPECT_EQ(bbcode.out.find(sys::WideToUtf8(path)), std::string::npos);
}

// Hide Windows leaves out the modules under the real Windows directory, ntdll.dll and
// kernel32.dll among them, and keeps the program's own file.
TEST(CliLive, HideWindowsLeavesOutTheSystemsModules)
{
    TempDir dir;
    KnownChild child(dir.Path());
    ASSERT_NE(child.Pid(), 0u);
    wchar_t windows[MAX_PATH] = {};
    ASSERT_GT(::GetWindowsDirectoryW(windows, MAX_PATH), 0u);
    const std::string system32 = sys::WideToUtf8(std::wstring(windows) + L"\\system32\\");
    auto countUnder = [&](const std::string& out) {
        std::size_t count = 0;
        for (std::size_t at = out.find("-- "); at != std::string::npos; at = out.find("-- ", at + 1)) {
            std::string line = out.substr(at + 3, system32.size());
            for (char& c : line) {
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            std::string folded = system32;
            for (char& c : folded) {
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            count += line == folded ? 1 : 0;
        }
        return count;
    };
    const std::string exe = "-- " + sys::WideToUtf8(child.Path()) + " ( / )\n";

    const CliRun shown = RunCli(dir.Path(), {"--mode", "modules", "--format", "plain"});
    EXPECT_GT(countUnder(shown.out), 2u);
    EXPECT_NE(shown.out.find(exe), std::string::npos);

    const CliRun hidden = RunCli(dir.Path(), {"--mode", "modules", "--hide-windows", "--format", "plain"});
    EXPECT_EQ(countUnder(hidden.out), 0u) << hidden.out.substr(0, 3000);
    EXPECT_NE(hidden.out.find(exe), std::string::npos);
}

}  // namespace
