// SPDX-License-Identifier: GPL-2.0-or-later
// Whole listings of machines with today's security products, Windows paths and Linux
// paths, replayed in emulation mode against golden reports; and the same machines as
// a build with the given rows only reports them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "text/Utf8.h"
#include "platform/fake/FakeSystem.h"
#include "recognition/SignatureTables.h"
#include "report/ActivityTable.h"
#include "report/MemoryReportView.h"
#include "report/ReportBuilder.h"
#include "tests/report/ReportTestSupport.h"
#include "tests/report/TestListing.h"

namespace fs = std::filesystem;

namespace {

// Describes one listing to run on each machine: the golden report's file name in the machine's
// folder, the list mode, whether version information is asked for, and whether the tables hold the
// given rows only instead of the built-in ones.
struct GoldenListing {
    const char* golden;
    std::int32_t mode;
    bool versionInfo;
    bool baseTables;
};

// Every row is replayed on every machine of the suite. A new row therefore needs its golden file
// in each machine folder, as simple.golden sits in both today-windows and today-linux.
const GoldenListing kListings[] = {
    {"simple.golden", ListMode::Simple, true, false},
    {"processes-noversion.golden", ListMode::ProcessesOnly, false, false},
    {"base-tables.golden", ListMode::Simple, true, true},
};

// The parameter names the machine's folder under the test data's reports folder.
class TodayProducts : public ::testing::TestWithParam<const char*> {
protected:
    TodayProducts()
    {
        // This runs in the constructor body, after every member is built. The listings then run in
        // emulation mode, which replays processes.txt and services.txt of the current directory.
        m_folder.Use(m_source);
        // This is the id that the fake system reports as the running program's own.
        m_system.Core().SetCurrentProcessId(999);
    }

    // m_system is declared before m_scope, so it is built before the scope that takes it and
    // destroyed after that scope.
    sys::CFakeSystem m_system;
    // While this member lives, the fake is the system in force for the Windows source inside
    // TestListing.
    sys::CScopedSystem m_scope{m_system};
    // With the parameter "today-linux" this is KESTROVE_TEST_DATA/reports/today-linux.
    const fs::path m_source = fs::path(KESTROVE_TEST_DATA) / "reports" / GetParam();
    const CEmulationDirectory m_folder{"kestrove-today"};
};

TEST_P(TodayProducts, EveryListingMatchesItsGoldenReport)
{
    for (const GoldenListing& listing : kListings) {
        // One test runs all three listings, so the trace names the golden file that failed.
        SCOPED_TRACE(listing.golden);
        // The tables are built anew for each row, so a GivenOnly listing keeps nothing of the
        // built-in rows used before it.
        const CSignatureTables tables =
            listing.baseTables ? CSignatureTables::GivenOnly() : CSignatureTables::BuiltIn();
        ListOptions options;
        options.listMode = listing.mode;
        options.enumMethod = 2;
        options.versionInfo = listing.versionInfo ? 1 : 0;
        // This is called once listMode is set, and again after every change of listMode, as in the
        // test further down.
        SetModeFlags(options);
        // Activity, view and messages are fresh for each listing, so nothing of one listing
        // reaches the next one's comparison.
        ActivityTable activity;
        CMemoryReportView view;
        std::ostringstream messages;
        // true selects the replay of the folder's files instead of a direct read of the fake
        // system.
        TestListing(options, L"alice", activity, true, view, messages, tables);
        EXPECT_EQ(ReportLines(view), ReadGolden(m_source / listing.golden));
    }
}

// The test runs once per machine folder, so twice in all.
INSTANTIATE_TEST_SUITE_P(Machines, TodayProducts, ::testing::Values("today-windows", "today-linux"));

// On the system (here the fake), services are known by their short names too: the
// Windows service key, the systemd unit whose description says nothing of the product.
TEST(TodayProductsOnTheSystem, ServicesByTheirShortNamesAndProgramsByTheirBaseNames)
{
    // There is no replay here: the Windows source reads the fake directly.
    sys::CFakeSystem system;
    const sys::CScopedSystem scope(system);
    system.Core().SetCurrentProcessId(4242);
    // Two processes run under the system account and one under the user the listing is made for.
    system.Processes().Add(10, L"/usr/sbin/clamd").account = L"SYSTEM";
    system.Processes().Add(20, L"/usr/bin/opensnitchd").account = L"SYSTEM";
    system.Processes().Add(30, L"/usr/bin/clamdscan").account = L"alice";
    // Process id 0 means no host process, yet the expected line below still counts this service.
    // It appears under its unit name without the .service ending.
    system.Services().AddService({L"ufw.service", L"Uncomplicated firewall", 0x10, SERVICE_RUNNING, 0, 0, SERVICE_DEMAND_START, {}});
    // The host is process 30, the scanner that the user runs.
    system.Services().AddService(
        {L"WinDefend", L"Microsoft Defender Antivirus Service", 0x10, SERVICE_RUNNING, 30, 0, SERVICE_DEMAND_START, {}});
    // This service is stopped, and it appears in neither expected listing.
    system.Services().AddService({L"mdatp.service", L"Microsoft Defender for Endpoint", 0x10, SERVICE_STOPPED, 0, 0, SERVICE_DEMAND_START, {}});
    // This service runs but belongs to no known product. It shows only in the services listing, in
    // Black under its display name, and its host id 40 matches no process.
    system.Services().AddService({L"ssh.service", L"OpenBSD Secure Shell server", 0x10, SERVICE_RUNNING, 40, 0, SERVICE_DEMAND_START, {}});

    ListOptions options;
    options.enumMethod = 2;
    SetModeFlags(options);
    ActivityTable activity;
    CMemoryReportView view;
    std::ostringstream messages;
    // false means the listing reads the fake system itself.
    TestListing(options, L"alice", activity, false, view, messages);
    // The order is the firewall line, then the service findings, then the process findings, with
    // the firewall process before the antivirus one.
    EXPECT_EQ(ReportLines(view), (std::vector<std::string>{
                                     "Red|Windows Firewall is on",
                                     "Red|1 Service(s) from Microsoft Defender (WinDefend) detected",
                                     "Red|1 Service(s) from ufw (ufw) detected",
                                     "Red|firewall process from OpenSnitch detected",
                                     "Orange|antivirus process from ClamAV detected",
                                 }));

    // The same view and activity table are reused, yet the expected lines below are the second
    // listing's only.
    options.listMode = ListMode::ServicesOnly;
    SetModeFlags(options);
    TestListing(options, L"alice", activity, false, view, messages);
    // Each running product service is listed as display name, colon, product. The stopped product
    // service is left out.
    EXPECT_EQ(ReportLines(view), (std::vector<std::string>{
                                     "Red|Windows Firewall is on",
                                     "Red|Uncomplicated firewall: ufw",
                                     "Red|Microsoft Defender Antivirus Service: Microsoft Defender",
                                     "Black|OpenBSD Secure Shell server",
                                 }));
}

}  // namespace

namespace {

// The products registered with Security Center: one line each after the firewall line
// in Simple mode, in the colour of their kind; nothing where there is no Security
// Center, and nothing in the other modes.
class RegisteredProducts : public ::testing::Test {
protected:
    // Each call lists with fresh options, activity and view, but all calls write into m_messages.
    // An empty check after several calls therefore covers all of them.
    std::vector<std::string> List(std::int32_t mode)
    {
        ListOptions options;
        options.listMode = mode;
        options.enumMethod = 2;
        SetModeFlags(options);
        ActivityTable activity;
        CMemoryReportView view;
        TestListing(options, L"alice", activity, false, view, m_messages);
        return ReportLines(view);
    }

    sys::CFakeSystem m_system;
    // This is declared after m_system, which it installs as the system in force for the fixture's
    // lifetime.
    const sys::CScopedSystem m_scope{m_system};
    std::ostringstream m_messages;
};

TEST_F(RegisteredProducts, OneLinePerProductAfterTheFirewallLineInSimpleMode)
{
    using Kind = sys::SecurityProductKind;
    // Each product is a name, a state number and a path. The bracketed words of the expected lines
    // are read from the state numbers.
    m_system.SecurityCenter().SetProducts(Kind::Antivirus,
                                          {{L"Microsoft Defender Antivirus", 397568, L"windowsdefender://"},
                                           {L"Old Antivirus", 266256, L"C:\\Old\\old.exe"}});
    m_system.SecurityCenter().SetProducts(Kind::Antispyware, {{L"Windows Defender", 393472, L"windowsdefender://"}});
    // A product with an empty path still gets its own line.
    m_system.SecurityCenter().SetProducts(Kind::Firewall, {{L"TinyWall", 69632, L"C:\\TinyWall\\TinyWall.exe"},
                                                           {L"Other Wall", 65536, L""}});
    // The service has no host process, yet it is still reported after the registered products.
    m_system.Services().AddService(
        {L"WinDefend", L"Microsoft Defender Antivirus Service", 0x10, SERVICE_RUNNING, 0, 0, SERVICE_DEMAND_START, {}});

    // Registered lines go between the firewall line and the service findings. Antivirus and
    // antispyware lines are Orange, firewall lines Red, and there is one line per product.
    EXPECT_EQ(List(ListMode::Simple), (std::vector<std::string>{
                                          "Red|Windows Firewall is on",
                                          "Orange|Registered antivirus: Microsoft Defender Antivirus (on, up to date)",
                                          "Orange|Registered antivirus: Old Antivirus (on, out of date)",
                                          "Orange|Registered antispyware: Windows Defender (off, up to date)",
                                          "Red|Registered firewall: TinyWall (on)",
                                          "Red|Registered firewall: Other Wall (off)",
                                          "Red|1 Service(s) from Microsoft Defender (WinDefend) detected",
                                          "Black|No known processes detected",
                                      }));
    // No query wrote an error.
    EXPECT_TRUE(m_messages.str().empty());

    // Other modes neither ask nor write.
    const std::size_t queries = m_system.SecurityCenter().Queries().size();
    // Every line is checked, since no registered line may appear in ProcessesOnly mode.
    for (const std::string& line : List(ListMode::ProcessesOnly)) {
        EXPECT_EQ(line.find("Registered"), std::string::npos) << line;
    }
    // The count is unchanged, which shows that the ProcessesOnly listing made no query at all.
    EXPECT_EQ(m_system.SecurityCenter().Queries().size(), queries);
}

TEST_F(RegisteredProducts, NoSecurityCenterNoLineAndNoError)
{
    // The fake was given no products.
    EXPECT_EQ(List(ListMode::Simple), (std::vector<std::string>{
                                          "Red|Windows Firewall is on",
                                          "Black|No known processes detected",
                                      }));
    EXPECT_TRUE(m_messages.str().empty());
    // The Security Center was still asked, three queries in all, and the empty answers gave
    // neither a line nor a message.
    EXPECT_EQ(m_system.SecurityCenter().Queries().size(), 3u);
}

}  // namespace
