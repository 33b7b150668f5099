// SPDX-License-Identifier: GPL-2.0-or-later
// kestrove.exe itself: its resources, and a run in emulation mode from start to close.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/FileVersionInfo.h"
#include "platform/System.h"
#include "platform/win32/Win32System.h"
#include "report/ActivityTable.h"
#include "report/MemoryReportView.h"
#include "report/ReportBuilder.h"
#include "tests/ui/win32/WindowTestSupport.h"
#include "ui/ControlIds.h"
#include "tests/report/TestListing.h"

#ifdef KESTROVE_GUI_EXE

namespace {

// Process rows handed to CEmulationFolder, one per CR LF line: an executable path, then in
// parentheses a company and a description separated by a slash.
constexpr char kProcesses[] =
    "C:\\WINDOWS\\explorer.exe (Microsoft Corporation / Windows Explorer)\r\n"
    "C:\\Program Files\\Kaspersky Lab\\avp.exe (Kaspersky Lab / Kaspersky Anti-Virus)\r\n"
    "C:\\Program Files\\Zone Labs\\vsmon.exe (Zone Labs / TrueVector Internet Monitor)\r\n";
// Service names for the same folder, one per CR LF line; the first equals the description in the
// third process row.
constexpr char kServices[] = "TrueVector Internet Monitor\r\nSpooler\r\n";

// Returns the program's manifest text, or an empty string if the file can't be loaded or has no
// manifest resource.
std::string ManifestOf(const wchar_t* program)
{
    // As a data file the image is mapped only for reading resources: none of its code runs and its
    // imports are not resolved.
    HMODULE module = ::LoadLibraryExW(program, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module == nullptr) {
        return {};
    }
    std::string text;
    // Type 24 is RT_MANIFEST and name 1 is the manifest Windows applies to a program's own
    // process.
    if (HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24))) {
        if (HGLOBAL loaded = ::LoadResource(module, found)) {
            // The text is copied by the resource's size rather than up to a terminator, and before
            // FreeLibrary, because the locked pointer points into the mapped image that
            // FreeLibrary unmaps.
            text.assign(static_cast<const char*>(::LockResource(loaded)), ::SizeofResource(module, found));
        }
    }
    ::FreeLibrary(module);
    return text;
}

// Reads the built program's version resource through CFileVersionInfo, the same reader the product
// uses on other programs.
TEST(KestroveProgram, CarriesItsOwnVersionReadableByKestrove)
{
    sys::CScopedSystem native(sys::NativeSystem());
    CFileVersionInfo info;
    ASSERT_TRUE(info.LoadFromFile(KESTROVE_GUI_EXE));
    EXPECT_EQ(info.GetCompanyName(), L"Kestrove developers");
    EXPECT_EQ(info.GetFileDescription(), L"Kestrove");
    const VS_FIXEDFILEINFO& fixed = info.GetFixedInfo();
    EXPECT_EQ(fixed.dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed.dwFileVersionLS, 0x00000009u);
    EXPECT_EQ(fixed.dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed.dwProductVersionLS, 0x00010002u);
    EXPECT_EQ(fixed.dwFileType, static_cast<DWORD>(VFT_APP));
}

// The manifest must ask for no elevation, declare per-monitor DPI awareness in both the newer and
// the older form, and carry no common-controls dependency, so the classic controls are used.
TEST(KestroveProgram, ManifestRunsAsInvokerPerMonitorAwareWithClassicControls)
{
    const std::string manifest = ManifestOf(KESTROVE_GUI_EXE);
    ASSERT_FALSE(manifest.empty());
    EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos);
    EXPECT_NE(manifest.find("PerMonitorV2"), std::string::npos);
    // "true/pm" is the dpiAware form read by systems that don't know the dpiAwareness element.
    EXPECT_NE(manifest.find("true/pm"), std::string::npos);
    EXPECT_NE(manifest.find("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"), std::string::npos);  // Windows 10 and 11
    EXPECT_EQ(manifest.find("Common-Controls"), std::string::npos);
}

// The window of a process, once it shows.
HWND WaitForWindow(DWORD processId, const wchar_t* caption)
{
    // The state reaches the callback through its LPARAM, because only a lambda without captures
    // converts to the callback pointer EnumWindows needs.
    struct Search {
        DWORD processId;
        const wchar_t* caption;
        HWND found;
    } search{processId, caption, nullptr};
    // 600 rounds with a 50 ms sleep give the process about 30 seconds to show its window before
    // nullptr is returned.
    for (int i = 0; i < 600 && search.found == nullptr; ++i) {
        ::EnumWindows(
            [](HWND window, LPARAM param) CALLBACK -> BOOL {
                auto* s = reinterpret_cast<Search*>(param);
                DWORD owner = 0;
                ::GetWindowThreadProcessId(window, &owner);
                // A caption longer than 63 characters is cut short and so never matches; the
                // caption searched for here is short.
                wchar_t text[64] = {};
                ::GetWindowTextW(window, text, 64);
                if (owner == s->processId && ::IsWindowVisible(window) && std::wstring(text) == s->caption) {
                    s->found = window;
                    // Returning FALSE ends the enumeration at the first match.
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        if (search.found == nullptr) {
            ::Sleep(50);
        }
    }
    return search.found;
}

// A control's text in another process (WM_GETTEXT crosses processes).
std::wstring TextOf(HWND control)
{
    const auto length = ::SendMessageW(control, WM_GETTEXTLENGTH, 0, 0);
    // WM_GETTEXTLENGTH leaves out the terminator, so one more character is allocated for
    // WM_GETTEXT to write it; the resize then keeps only the characters actually copied.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const auto copied = ::SendMessageW(control, WM_GETTEXT, static_cast<WPARAM>(length + 1),
                                       reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(copied));
    return text;
}

// Starts the program in emulation mode in the folder, compares its report and count controls with
// the same listing computed in this process, then closes it and expects exit code 0.
TEST(KestroveProgram, ShowsTheFirstReportInEmulationModeAndEndsOnClose)
{
    CEmulationFolder folder(kProcesses, kServices);
    // The path is quoted so spaces in it don't split the command line, and the string stays
    // writable because CreateProcessW may modify the buffer it is given.
    std::wstring commandLine = std::wstring(L"\"") + KESTROVE_GUI_EXE + L"\" emulation";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    ASSERT_TRUE(::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                 folder.Path().c_str(), &startup, &process));
    HWND window = WaitForWindow(process.dwProcessId, L"Kestrove");
    EXPECT_NE(window, nullptr);
    // Without a window the test goes straight to the wait; a process still running afterwards is
    // terminated below.
    if (window != nullptr) {
        // What the same listing gives here, on the same system.
        sys::CScopedSystem native(sys::NativeSystem());
        // These options must produce the program's own listing for the texts compared below to be
        // equal.
        ListOptions options;
        options.listMode = ListMode::Simple;
        SetModeFlags(options);
        options.versionInfo = 1;
        options.enumMethod = 2;
        wchar_t user[256] = {};
        DWORD size = 256;
        ::GetUserNameW(user, &size);
        CMemoryReportView expected;
        ActivityTable activity;
        std::ostringstream messages;
        // The services too come from the folder, as in the program.
        const std::wstring count = TestListing(options, user, activity, true, expected, messages).countText;

        EXPECT_EQ(TextOf(::GetDlgItem(window, ControlId::Report)), expected.Text());
        // Ensures the report holds a line built from the services, so the equality above is not
        // met by two empty texts.
        EXPECT_NE(expected.Text().find(L"TrueVector"), std::wstring::npos);
        EXPECT_EQ(TextOf(::GetDlgItem(window, ControlId::ProcessCount)), count);
        ::PostMessageW(window, WM_CLOSE, 0, 0);
    }
    EXPECT_EQ(::WaitForSingleObject(process.hProcess, 30000), WAIT_OBJECT_0);
    // Preset to 1, so a failed GetExitCodeProcess reads as a failure rather than as exit code 0.
    DWORD exitCode = 1;
    ::GetExitCodeProcess(process.hProcess, &exitCode);
    EXPECT_EQ(exitCode, 0u);
    // STILL_ACTIVE means the 30-second wait ran out; terminating keeps the test from leaving the
    // process behind.
    if (exitCode == STILL_ACTIVE) {
        ::TerminateProcess(process.hProcess, 1);
    }
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
}

// The window reads the user's own signature file at start, as kestrove-cli does.
TEST(KestroveProgram, RecognisesWithTheRowsOfTheUsersSignatureFile)
{
    CEmulationFolder folder(kProcesses, kServices);
    const std::filesystem::path appData = std::filesystem::path(folder.Path()) / L"appdata";
    std::filesystem::create_directories(appData / L"Kestrove");
    // Binary mode keeps "\n" as a lone LF; the file has one '#' line and one row of three
    // tab-separated fields, whose first and third fields make up the report line checked below.
    std::ofstream(appData / L"Kestrove" / L"signatures.tsv", std::ios::binary)
        << "# a row of the user's own\nantivirus\texplorer\tShell Watch\n";

    // The child takes this process's environment.
    std::wstring previous(32768, L'\0');
    // 32768 characters is the largest value an environment variable can have; a return of 0 means
    // APPDATA was not set.
    const DWORD had = ::GetEnvironmentVariableW(L"APPDATA", previous.data(), static_cast<DWORD>(previous.size()));
    // With a null environment block, CreateProcessW gives the child a copy of this process's
    // environment, APPDATA included.
    ASSERT_TRUE(::SetEnvironmentVariableW(L"APPDATA", appData.c_str()));
    std::wstring commandLine = std::wstring(L"\"") + KESTROVE_GUI_EXE + L"\" emulation";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    const BOOL started = ::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                          folder.Path().c_str(), &startup, &process);
    ::SetEnvironmentVariableW(L"APPDATA", had != 0 ? previous.c_str() : nullptr);
    ASSERT_TRUE(started);

    HWND window = WaitForWindow(process.dwProcessId, L"Kestrove");
    EXPECT_NE(window, nullptr);
    if (window != nullptr) {
        const std::wstring report = TextOf(::GetDlgItem(window, ControlId::Report));
        EXPECT_NE(report.find(L"antivirus process from Shell Watch detected"), std::wstring::npos) << report;
        ::PostMessageW(window, WM_CLOSE, 0, 0);
    }
    EXPECT_EQ(::WaitForSingleObject(process.hProcess, 30000), WAIT_OBJECT_0);
    // A zero timeout only tests whether the process has ended; if it hasn't, it is terminated.
    if (::WaitForSingleObject(process.hProcess, 0) != WAIT_OBJECT_0) {
        ::TerminateProcess(process.hProcess, 1);
    }
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
}

}  // namespace

#endif
