// SPDX-License-Identifier: GPL-2.0-or-later
// The report builder end to end: emulation fixtures against golden reports, and the
// fake system for the filters, module lines, firewall line and short paths.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "text/Utf8.h"
#include "formats/VersionBlock.h"
#include "platform/fake/FakeSystem.h"
#include "sources/emulation/EmulationInput.h"
#include "report/ActivityTable.h"
#include "report/MemoryReportView.h"
#include "report/ReportBuilder.h"
#include "report/ShortPaths.h"
#include "tests/report/TestListing.h"
#include "tests/platform/VersionResources.h"
#include "tests/report/ReportTestSupport.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Golden(const std::string& name)
{
    // Golden files live in the reports folder of the test data, next to the emulation fixtures
    // that the fixture class copies.
    return ReadGolden(fs::path(KESTROVE_TEST_DATA) / "reports" / name);
}


// Runs in a fresh directory with the emulation fixtures copied in.
class EmulatedReport : public ::testing::Test {
protected:
    // Members are built before this body runs, so m_folder has already made a fresh directory the
    // current one before the fixtures are copied into it. The fake core then reports process id 3
    // as its own.
    EmulatedReport()
    {
        m_folder.Use(fs::path(KESTROVE_TEST_DATA) / "reports");
        m_system.Core().SetCurrentProcessId(3);
    }

    // The true argument makes the listing replay the fixture files as user alice; messages written
    // to the stream are dropped, and only the count text is returned.
    std::wstring List(const ListOptions& options)
    {
        std::ostringstream messages;
        return TestListing(options, L"alice", m_activity, true, m_view, messages).countText;
    }

    sys::CFakeSystem m_system;
    // m_scope is declared after m_system, so the fake is built before it is installed and
    // uninstalled before it is destroyed.
    sys::CScopedSystem m_scope{m_system};
    ActivityTable m_activity;
    CMemoryReportView m_view;
    // Declared last, this is destroyed first, so the previous current directory is restored and
    // the fixture directory removed before the system scope ends.
    const CEmulationDirectory m_folder{"kestrove-report"};
};

// One golden check: the golden file, the list mode, a change made to that mode's default options,
// and the expected count text.
struct GoldenCase {
    const char* golden;
    std::int32_t mode;
    void (*adjust)(ListOptions&);
    const wchar_t* count;
};

void NoChange(ListOptions&) {}

void IdsWithoutVersionInfo(ListOptions& options)
{
    options.showPid = 1;
    options.showParentPid = 1;
    options.versionInfo = 0;
}

// Emulated processes have no command line, owner or times: Show Command shows the
// name, and the Hide filters and Activity leave every process in.
void CommandAndFilters(ListOptions& options)
{
    options.showCommand = 1;
    options.hideSystem = 1;
    options.hideUser = 1;
    options.activity = 1;
}

// processes.golden is expected for three different setups, because with emulated input neither the
// filters nor the modules mode change the report; Simple and services-only modes count no
// processes, so their count text is "n.a.".
const GoldenCase kGoldenCases[] = {
    {"simple.golden", ListMode::Simple, NoChange, L"n.a."},
    {"processes.golden", ListMode::ProcessesOnly, NoChange, L"7 of 7 shown"},
    {"processes-ids-noversion.golden", ListMode::ProcessesOnly, IdsWithoutVersionInfo, L"7 of 7 shown"},
    {"processes.golden", ListMode::ProcessesOnly, CommandAndFilters, L"7 of 7 shown"},
    {"processes-services.golden", ListMode::ProcessesServices, NoChange, L"7 of 7 shown"},
    // Emulated processes have no modules.
    {"processes.golden", ListMode::ProcessesModules, NoChange, L"7 of 7 shown"},
    {"services-only.golden", ListMode::ServicesOnly, NoChange, L"n.a."},
};

// Every case lists into the same view and activity table, so the comparison also needs each
// listing to replace the report left by the one before.
TEST_F(EmulatedReport, EveryModeMatchesItsGoldenReport)
{
    for (const GoldenCase& c : kGoldenCases) {
        SCOPED_TRACE(c.golden);
        ListOptions options = ReportOptions(c.mode);
        c.adjust(options);
        EXPECT_EQ(List(options), c.count);
        EXPECT_EQ(ReportLines(m_view), Golden(c.golden));
    }
}

TEST_F(EmulatedReport, OwnProcessWithoutMatchIsDarkYellowWithItsNote)
{
    // The 8 lines are the firewall line and the 7 processes, so lines[6] is the seventh process.
    m_system.Core().SetCurrentProcessId(6);  // /usr/sbin/sshd
    ListOptions options = ReportOptions(ListMode::ProcessesOnly);
    options.versionInfo = 0;
    List(options);
    const std::vector<std::string> lines = ReportLines(m_view);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[6], "DarkYellow|/usr/sbin/sshd -> this program (test only)");
    // Another copy of the program is no longer the own process: it counts as a firewall.
    EXPECT_EQ(lines[3], "Red|C:\\Kestrove\\Kestrove.exe -> this program (test only)");
}

// Names from a saved report are outside text: a NUL, a bare CR or an escape sequence
// inside one is shown as "?", the same in a process name and a service name, and never
// ends or colours a line of the report.
TEST_F(EmulatedReport, ControlCharactersInReplayedNamesStayInsideTheirLine)
{
    {
        // The explicit lengths (31 and 21 bytes) keep the embedded NULs, which would otherwise end
        // the string literal. Both files are binary so that no line end is translated.
        std::ofstream processes("processes.txt", std::ios::binary);
        processes << std::string("av\0guard.exe (Co\rrp / D\x1b[31m)\r\n", 31) << "-- Svc\rname\r\n"
                  << std::string("plain.exe\n-- Nul\0svc\n", 21);
        std::ofstream services("services.txt", std::ios::binary);
        services << "\x1b]0;title\x07\n";
    }
    ListOptions options = ReportOptions(ListMode::ProcessesServices);
    // The two processes are av?guard.exe and plain.exe, and each "-- " line under one is a service
    // name, cleaned the same way.
    EXPECT_EQ(List(options), L"2 of 2 shown");
    EXPECT_EQ(ReportLines(m_view), (std::vector<std::string>{
                                       "Red|Windows Firewall is on",
                                       "Black|av?guard.exe (Co?rp / D?[31m) ",
                                       "Black|-- Svc?name",
                                       "Black|plain.exe",
                                       "Black|-- Nul?svc",
                                   }));
    // In services-only mode the names come both from services.txt and from the "-- " lines of
    // processes.txt; the escape and BEL bytes of the services file become "?".
    List(ReportOptions(ListMode::ServicesOnly));
    EXPECT_EQ(ReportLines(m_view), (std::vector<std::string>{
                                       "Red|Windows Firewall is on",
                                       "Black|?]0;title?",
                                       "Black|Svc?name",
                                       "Black|Nul?svc",
                                   }));
}

// A window has no standard error: a saved report that is not text (UTF-16 without its
// mark) is told in the report's first line, and the listing goes on with what it gave.
TEST_F(EmulatedReport, FileOfNulsIsToldInTheFirstLineAndListed)
{
    {
        std::ofstream processes("processes.txt", std::ios::binary);
        // These 16 bytes are 8 UTF-16 units with no byte order mark. Read as 8-bit text, each NUL
        // and the CR not followed by LF become "?", the LF ends the first record, and the last NUL
        // makes a second record of its own, so 2 processes are counted.
        processes << std::string("a\0v\0.\0e\0x\0e\0\r\0\n\0", 16);
    }
    EXPECT_EQ(List(ReportOptions(ListMode::ProcessesOnly)), L"2 of 2 shown");
    EXPECT_EQ(ReportLines(m_view),
              (std::vector<std::string>{
                  "Orange|processes.txt is not text (it holds NUL bytes): read as 8-bit text",
                  "Red|Windows Firewall is on",
                  "Black|a?v?.?e?x?e???",
                  "Black|?",
              }));
}

TEST_F(EmulatedReport, MissingProcessesFileListsNothing)
{
    // With no processes file the listing goes on and shows only the firewall line; Simple mode
    // then ends with its "No known processes detected" line.
    fs::remove("processes.txt");
    EXPECT_EQ(List(ReportOptions(ListMode::ProcessesOnly)), L"0 of 0 shown");
    EXPECT_EQ(ReportLines(m_view), std::vector<std::string>{"Red|Windows Firewall is on"});

    List(ReportOptions(ListMode::Simple));
    const std::vector<std::string> lines = ReportLines(m_view);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Black|No known processes detected");
}

// --- the live path, through the fake system ---


class LiveReport : public ::testing::Test {
protected:
    // The own process is 4242, which the filter test gives to Kestrove.exe; windir gives the fake
    // environment a Windows directory.
    LiveReport()
    {
        m_system.Core().SetCurrentProcessId(4242);
        m_system.Core().SetEnvironmentVariable(L"windir", L"C:\\WINDOWS");
    }

    // Every added process gets its account and the same creation time, and is returned so that a
    // test can add modules or change its times.
    sys::FakeProcess& Add(DWORD id, const std::wstring& path, const std::wstring& account)
    {
        sys::FakeProcess& process = m_system.Processes().Add(id, path);
        process.account = account;
        process.creationTime = {1, 1};
        return process;
    }

    std::wstring List(const ListOptions& options)
    {
        std::ostringstream messages;
        // The false argument lists the fake system's live processes instead of replaying files.
        return TestListing(options, L"alice", m_activity, false, m_view, messages).countText;
    }

    sys::CFakeSystem m_system;
    sys::CScopedSystem m_scope{m_system};
    ActivityTable m_activity;
    CMemoryReportView m_view;
};

TEST_F(LiveReport, HideFiltersCountSkippedProcessesInTheTotalOnly)
{
    Add(4, L"C:\\WINDOWS\\system32\\svchost.exe", L"SYSTEM");
    Add(100, L"C:\\Program Files\\Zone Labs\\ZoneAlarm\\vsmon.exe", L"SYSTEM");
    Add(200, L"C:\\WINDOWS\\explorer.exe", L"alice");
    Add(300, L"C:\\WINDOWS\\system32\\taskmgr.exe", L"bob");
    Add(4242, L"C:\\Tools\\Kestrove.exe", L"alice");

    // Of 5 processes, the SYSTEM-run svchost and vsmon are hidden, leaving 3. Hiding the user's
    // own processes as well removes explorer and Kestrove, both run by alice, leaving only bob's
    // taskmgr.
    ListOptions options = ReportOptions(ListMode::ProcessesOnly);
    options.hideSystem = 1;
    EXPECT_EQ(List(options), L"3 of 5 shown");

    options.hideUser = 1;
    EXPECT_EQ(List(options), L"1 of 5 shown");
    EXPECT_EQ(ReportLines(m_view),
              (std::vector<std::string>{"Red|Windows Firewall is on", "Black|C:\\WINDOWS\\system32\\taskmgr.exe"}));

    // Simple mode reads the disabled filter too: the firewall process run by SYSTEM is
    // not counted, and the own process never is.
    options = ReportOptions(ListMode::Simple);
    options.hideSystem = 1;
    EXPECT_EQ(List(options), L"n.a.");
    EXPECT_EQ(ReportLines(m_view),
              (std::vector<std::string>{"Red|Windows Firewall is on", "Black|No known processes detected"}));
}

TEST_F(LiveReport, ModuleLinesFollowHideWindowsHideOwnAndTheModuleCompanyRule)
{
    sys::FakeProcess& app = Add(10, L"C:\\Program Files\\App\\app.exe", L"alice");
    app.AddModule(L"C:\\Program Files\\App\\helper.dll");
    app.AddModule(L"C:\\WINDOWS\\system32\\ntdll.dll");
    app.AddModule(L"c:\\windows\\system32\\KERNEL32.DLL");
    app.AddModule(L"C:\\Program Files\\Agnitum\\hook.dll");
    m_system.SetVersionResource(L"C:\\Program Files\\Agnitum\\hook.dll",
                                VersionResource(L"Agnitum Ltd.", L"Outpost hook"));
    m_system.SetVersionResource(L"C:\\WINDOWS\\system32\\ntdll.dll",
                                VersionResource(L"Microsoft Corporation", L"NT Layer DLL"));

    // The executable comes first among its own modules even though only the DLLs were added. A
    // module with no version resource shows "( / )". With version information on, a module's
    // company turns the process and its module lines Orange.
    ListOptions options = ReportOptions(ListMode::ProcessesModules);
    EXPECT_EQ(List(options), L"1 of 1 shown");
    EXPECT_EQ(ReportLines(m_view), (std::vector<std::string>{
                                       "Red|Windows Firewall is on",
                                       "Orange|C:\\Program Files\\App\\app.exe",
                                       "Orange|-- C:\\Program Files\\App\\app.exe ( / )",
                                       "Orange|-- C:\\Program Files\\App\\helper.dll ( / )",
                                       "Orange|-- C:\\WINDOWS\\system32\\ntdll.dll (Microsoft Corporation / NT Layer DLL)",
                                       "Orange|-- c:\\windows\\system32\\KERNEL32.DLL ( / )",
                                       "Orange|-- C:\\Program Files\\Agnitum\\hook.dll (Agnitum Ltd. / Outpost hook)",
                                   }));

    // Hide Windows drops the modules under C:\WINDOWS even when the case differs (KERNEL32.DLL);
    // Hide Own drops the executable and helper.dll from the app's own directory.
    options.hideWindows = 1;
    options.hideOwn = 1;
    options.versionInfo = 0;
    List(options);
    EXPECT_EQ(ReportLines(m_view), (std::vector<std::string>{
                                       "Red|Windows Firewall is on",
                                       "Black|C:\\Program Files\\App\\app.exe",
                                       "Black|-- C:\\Program Files\\Agnitum\\hook.dll",
                                   }))
        << "without version information no module company is known";
}

TEST_F(LiveReport, HideOwnCutsLinuxPathsAtTheirLastSlash)
{
    sys::FakeProcess& sshd = Add(10, L"/usr/sbin/sshd", L"SYSTEM");
    sshd.AddModule(L"/usr/lib/x86_64-linux-gnu/libc.so.6");
    sshd.AddModule(L"/usr/sbin/sshd-helper.so");

    // The process's directory ends at its last '/', here /usr/sbin/, so the executable and
    // sshd-helper.so are left out while libc.so.6 stays.
    ListOptions options = ReportOptions(ListMode::ProcessesModules);
    options.hideOwn = 1;
    options.versionInfo = 0;
    List(options);
    EXPECT_EQ(ReportLines(m_view), (std::vector<std::string>{
                                       "Red|Windows Firewall is on",
                                       "Black|/usr/sbin/sshd",
                                       "Black|-- /usr/lib/x86_64-linux-gnu/libc.so.6",
                                   }));
}

TEST_F(LiveReport, HideOwnWithoutDirectoryLeavesOutEveryModule)
{
    sys::FakeProcess& bare = Add(10, L"tool.exe", L"alice");
    bare.AddModule(L"C:\\WINDOWS\\system32\\ntdll.dll");

    // A path without a directory separator leaves every module out, even ntdll.dll from a
    // different directory.
    ListOptions options = ReportOptions(ListMode::ProcessesModules);
    options.hideOwn = 1;
    options.versionInfo = 0;
    List(options);
    EXPECT_EQ(ReportLines(m_view), (std::vector<std::string>{"Red|Windows Firewall is on", "Black|tool.exe"}));
}

TEST_F(LiveReport, SkippedProcessModulesNeverShowUnderTheNext)
{
    sys::FakeProcess& hidden = Add(10, L"C:\\WINDOWS\\system32\\lsass.exe", L"SYSTEM");
    hidden.AddModule(L"C:\\WINDOWS\\system32\\secret.dll");
    Add(20, L"C:\\Apps\\shown.exe", L"alice");

    // The SYSTEM process is skipped whole: its secret.dll must not show under shown.exe, the next
    // process listed, and the count is 1 of 2.
    ListOptions options = ReportOptions(ListMode::ProcessesModules);
    options.hideSystem = 1;
    options.versionInfo = 0;
    EXPECT_EQ(List(options), L"1 of 2 shown");
    EXPECT_EQ(ReportLines(m_view), (std::vector<std::string>{"Red|Windows Firewall is on", "Black|C:\\Apps\\shown.exe",
                                                             "Black|-- C:\\Apps\\shown.exe"}));
}

TEST_F(LiveReport, ServiceLinesStandUnderTheirHost)
{
    Add(10, L"C:\\WINDOWS\\system32\\svchost.exe", L"SYSTEM");
    Add(20, L"C:\\Apps\\idle.exe", L"alice");
    // The fifth field is the id of the hosting process: Dhcp and Dnscache give 10, the svchost
    // added above. ZoneAlarm gives 0, which matches no process, so its line appears nowhere.
    m_system.Services().AddService({L"Dhcp", L"DHCP Client", 0x20, 4, 10, 0, SERVICE_DEMAND_START, {}});
    m_system.Services().AddService({L"Dnscache", L"DNS Client", 0x20, 4, 10, 0, SERVICE_DEMAND_START, {}});
    m_system.Services().AddService({L"ZoneAlarm", L"TrueVector Internet Monitor", 0x10, 4, 0, 0, SERVICE_DEMAND_START, {}});

    List(ReportOptions(ListMode::ProcessesServices));
    EXPECT_EQ(ReportLines(m_view), (std::vector<std::string>{
                                       "Red|Windows Firewall is on",
                                       "Black|C:\\WINDOWS\\system32\\svchost.exe",
                                       "Black|-- DHCP Client",
                                       "Black|-- DNS Client",
                                       "Black|C:\\Apps\\idle.exe",
                                   }));
}

TEST_F(LiveReport, FirewallLineFollowsTheQueryAndTheSystemVersion)
{
    struct Case {
        DWORD major, minor;
        HRESULT enabledResult;
        VARIANT_BOOL enabled;
        std::vector<std::string> lines;
    };
    // On version 10.0 the query's answer picks the line; on 5.1 a failed query gives the Blue
    // error line; on 5.0 no firewall line is written at all.
    const Case cases[] = {
        {10, 0, S_OK, VARIANT_TRUE, {"Red|Windows Firewall is on"}},
        {10, 0, S_OK, VARIANT_FALSE, {"Green|Windows Firewall is off"}},
        {5, 1, E_FAIL, VARIANT_TRUE, {"Blue|error checking Windows Firewall"}},
        {5, 0, S_OK, VARIANT_TRUE, {}},
    };
    for (const Case& c : cases) {
        // Each case installs a fresh fake system over the fixture's one for the length of the loop
        // body, so the version and firewall settings never carry over to the next case.
        sys::CFakeSystem system;
        sys::CScopedSystem scope(system);
        system.Core().SetVersion(c.major, c.minor);
        system.Firewall().SetFirewallEnabledResult(c.enabledResult);
        system.Firewall().SetEnabledValue(c.enabled);
        std::ostringstream messages;
        TestListing(ReportOptions(ListMode::ProcessesOnly), L"alice", m_activity, false, m_view, messages);
        EXPECT_EQ(ReportLines(m_view), c.lines) << c.major << "." << c.minor;
    }
}

// A system that checks another firewall than Windows Firewall, and names it once the
// query has asked for its manager.
class CNamedFirewallSystem : public sys::CFakeSystem {
public:
    // Records that a COM object was asked for, and passes the call on to the fake unchanged.
    HRESULT CoCreateInstance(REFCLSID classId, LPUNKNOWN outer, DWORD context, REFIID riid, LPVOID* object) override
    {
        m_asked = true;
        return CFakeSystem::CoCreateInstance(classId, outer, context, riid, object);
    }
    // Returns two forms of the name: the capitalised one starts the on/off line, and the
    // lower-case one follows "error checking". The name changes once an object has been asked for.
    sys::FirewallName CheckedFirewall() override
    {
        if (!m_asked) {
            return {L"Firewall (not asked yet)", L"firewall (not asked yet)"};
        }
        return {L"Firewall (nftables)", L"firewall (nftables)"};
    }

private:
    bool m_asked = false;
};

TEST_F(LiveReport, FirewallLineNamesTheFirewallTheSystemChecked)
{
    struct Case {
        HRESULT enabledResult;
        VARIANT_BOOL enabled;
        std::vector<std::string> lines;
    };
    // The expected lines name nftables, so the report must read the firewall's name after the
    // query has created its object; reading it earlier would give "(not asked yet)".
    const Case cases[] = {
        {S_OK, VARIANT_TRUE, {"Red|Firewall (nftables) is on"}},
        {S_OK, VARIANT_FALSE, {"Green|Firewall (nftables) is off"}},
        {E_FAIL, VARIANT_TRUE, {"Blue|error checking firewall (nftables)"}},
    };
    for (const Case& c : cases) {
        CNamedFirewallSystem system;
        sys::CScopedSystem scope(system);
        system.Firewall().SetFirewallEnabledResult(c.enabledResult);
        system.Firewall().SetEnabledValue(c.enabled);
        std::ostringstream messages;
        TestListing(ReportOptions(ListMode::ProcessesOnly), L"alice", m_activity, false, m_view, messages);
        EXPECT_EQ(ReportLines(m_view), c.lines);
    }
}

TEST_F(LiveReport, ActivityShowsOnlyProcessesWhoseTimesChanged)
{
    sys::FakeProcess& busy = Add(10, L"C:\\Apps\\busy.exe", L"alice");
    Add(20, L"C:\\Apps\\idle.exe", L"alice");

    ListOptions options = ReportOptions(ListMode::ProcessesOnly);
    // This first listing, with Activity off, records both processes' times in m_activity; only
    // then does raising busy's user time let the second listing, with Activity on, keep busy.exe
    // alone.
    EXPECT_EQ(List(options), L"2 of 2 shown");
    busy.userTime = {500, 0};
    options.activity = 1;
    EXPECT_EQ(List(options), L"1 of 2 shown");
    EXPECT_EQ(ReportLines(m_view),
              (std::vector<std::string>{"Red|Windows Firewall is on", "Black|C:\\Apps\\busy.exe"}));
}

TEST(ExpandShortPaths, ReplacesAShortPathByItsLongForm)
{
    sys::CFakeSystem system;
    sys::CScopedSystem scope(system);
    system.Core().SetLongPathName(L"C:\\PROGRA~1\\App\\app.exe", L"C:\\Program Files\\App\\app.exe");
    system.Core().SetPathMissing(L"C:\\PROGRA~1\\Gone\\gone.exe");
    system.Core().SetPathMissing(L"C:\\PROGRA~1\\App\\app.exe -x");

    struct Case {
        const wchar_t* text;
        const wchar_t* expected;
    };
    // A quoted path is expanded and its arguments are kept, "~y" included. A path whose long form
    // is unknown, or that is missing, is left as it is. An opening quote with no closing one gets
    // its closing quote added after the long form.
    const Case cases[] = {
        {L"\"C:\\PROGRA~1\\App\\app.exe\" -x ~y", L"\"C:\\Program Files\\App\\app.exe\" -x ~y"},
        {L"C:\\PROGRA~1\\App\\app.exe", L"C:\\Program Files\\App\\app.exe"},
        {L"\"C:\\PROGRA~1\\Gone\\gone.exe\" -x", L"\"C:\\PROGRA~1\\Gone\\gone.exe\" -x"},
        // Unquoted, the arguments are part of the path, which does not exist.
        {L"C:\\PROGRA~1\\App\\app.exe -x", L"C:\\PROGRA~1\\App\\app.exe -x"},
        {L"C:\\Program Files\\App\\app.exe", L"C:\\Program Files\\App\\app.exe"},
        {L"\"C:\\PROGRA~1\\App\\app.exe", L"\"C:\\Program Files\\App\\app.exe\""},
    };
    for (const Case& c : cases) {
        // ExpandShortPaths appends to out, so the "> " prefix must still be there in front of the
        // result.
        std::wstring out = L"> ";
        CWindowsSource source;
        ExpandShortPaths(out, c.text, source);
        EXPECT_EQ(out, std::wstring(L"> ") + c.expected) << sys::WideToUtf8(c.text);
    }
}

TEST(ExpandShortPaths, GrowsTheBufferForLongForms)
{
    sys::CFakeSystem system;
    sys::CScopedSystem scope(system);
    // The long form is over 600 characters, beyond the 260-character MAX_PATH, so the expansion
    // must not stop at a path-sized buffer.
    const std::wstring longForm = L"C:\\" + std::wstring(600, L'd') + L"\\app.exe";
    system.Core().SetLongPathName(L"C:\\DDDDDD~1\\app.exe", longForm);
    std::wstring out;
    CWindowsSource source;
    ExpandShortPaths(out, L"C:\\DDDDDD~1\\app.exe", source);
    EXPECT_EQ(out, longForm);
}

}  // namespace
