// SPDX-License-Identifier: GPL-2.0-or-later
// Findings one can trust: the recognised processes' files checked (each once), the
// Simple report's "Not verified" and "Not running" lines, the note on a process line,
// and the same facts in JSON and Prometheus; nothing of it in the original listing or
// for a replayed report.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "report/ActivityTable.h"
#include "report/JsonReport.h"
#include "report/MemoryReportView.h"
#include "report/PrometheusReport.h"
#include "report/ReportBuilder.h"
#include "sources/plain/PlainSource.h"
#include "tests/report/ReportTestSupport.h"
#include "tests/report/TestListing.h"

namespace {

using Json = nlohmann::json;

// Only the id and the name are set, and every other fact keeps its default.
ProcessFacts Process(std::uint32_t id, std::wstring name)
{
    ProcessFacts process;
    process.id = id;
    process.name = std::move(name);
    return process;
}

// CPlainSource hands the listing a snapshot that the fixture fills by hand. It answers file checks
// from the table set with SetAuthenticity and records in CheckedFiles each path it was asked
// about.
class Trust : public ::testing::Test {
protected:
    Trust()
    {
        Snapshot& facts = m_source.Facts();
        facts.backEnd = "procfs";
        // This is the id of the last process below, the program itself.
        facts.ownProcessId = 99;
        // The firewall is on, so each Simple report starts with its firewall line.
        facts.firewall = FirewallVerdict{FirewallState::On, L"Firewall (nftables)", L"firewall (nftables)", {}, {}, 0};
        // Processes 10 and 11 share one file. Process 12 has the daemon's name but lives under
        // /tmp, 14 is a shell no table knows, and 15 has a bare name with no path.
        facts.processes = std::vector<ProcessFacts>{
            Process(10, L"/usr/sbin/clamd"), Process(11, L"/usr/sbin/clamd"), Process(12, L"/tmp/x/clamd"),
            Process(13, L"/usr/bin/opensnitchd"), Process(14, L"/usr/bin/bash"), Process(15, L"clamd"),
            Process(99, L"/usr/bin/kestrove-cli")};
        // This service runs, and process 10 hosts it.
        ServiceEntry clam{L"Clam AntiVirus userspace daemon", 10, L"clamav-daemon.service"};
        clam.state = ServiceState::Running;
        // This service is stopped, so its product gets a "Not running" line.
        ServiceEntry snitch{L"Application firewall", 0, L"opensnitch.service"};
        snitch.state = ServiceState::Stopped;
        // This service is also stopped, but it belongs to no known product, so no line is written
        // for it.
        ServiceEntry ssh{L"OpenBSD Secure Shell server", 0, L"ssh.service"};
        ssh.state = ServiceState::Stopped;
        facts.services = ServiceList{clam, snitch, ssh};
        // This is the only file found intact, and its two processes get no note.
        m_source.SetAuthenticity(L"/usr/sbin/clamd",
                                 {AuthenticityState::Verified, AuthenticitySource::Package, L"clamav-daemon", {}});
        m_source.SetAuthenticity(L"/tmp/x/clamd", {AuthenticityState::Unverified, AuthenticitySource::None, {},
                                                   L"not from a package"});
        // The file is tampered, and the report shows it as not verified with the reason given
        // here.
        m_source.SetAuthenticity(L"/usr/bin/opensnitchd", {AuthenticityState::Tampered, AuthenticitySource::Package,
                                                           L"opensnitch", L"differs from package opensnitch"});
    }

    // replayed is set on the snapshot before each listing. Every listing writes into the same
    // m_view, and its messages are thrown away.
    Listing List(std::int32_t mode, std::int32_t checkFiles = CheckFiles::Recognised, bool replayed = false)
    {
        m_source.Facts().replayed = replayed;
        ListOptions options = ReportOptions(mode);
        options.checkFiles = checkFiles;
        ActivityTable activity;
        std::ostringstream messages;
        return ListProcesses(options, L"alice", m_source, BuiltInTables(), activity, m_view, messages);
    }

    // The lower-case form catches the note a process line carries, and the other two catch the
    // summary lines.
    std::vector<std::string> TrustLinesOfTheReport()
    {
        std::vector<std::string> lines;
        for (const std::string& line : ReportLines(m_view)) {
            if (line.find("Not verified") != std::string::npos || line.find("Not running") != std::string::npos ||
                line.find("not verified") != std::string::npos) {
                lines.push_back(line);
            }
        }
        return lines;
    }

    CPlainSource m_source;
    CMemoryReportView m_view;
};

TEST_F(Trust, SimpleModeTellsTheRecognisedFilesNotVerifiedAndTheServicesNotRunning)
{
    List(ListMode::Simple);
    // Each file once: the two clamd processes of one file are checked once; the own
    // process, the unrecognised shell and a name without a path are not asked about.
    EXPECT_EQ(m_source.CheckedFiles(),
              (std::vector<std::wstring>{L"/usr/sbin/clamd", L"/tmp/x/clamd", L"/usr/bin/opensnitchd"}));
    // The bare name gets its own line because its file cannot be looked up. The stopped service of
    // no known product gets no line.
    EXPECT_EQ(TrustLinesOfTheReport(), (std::vector<std::string>{
                                           "Orange|Not verified: /tmp/x/clamd (ClamAV): not from a package",
                                           "Orange|Not verified: /usr/bin/opensnitchd (OpenSnitch): differs from "
                                           "package opensnitch",
                                           "Orange|Not verified: clamd (ClamAV): could not be checked: its file is "
                                           "not known",
                                           "Orange|Not running: Application firewall (OpenSnitch)",
                                       }));
    // After the process findings.
    const std::vector<std::string> lines = ReportLines(m_view);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines.back(), "Orange|Not running: Application firewall (OpenSnitch)");
    // The four trust lines close the report, so the fifth line from the end is the last process
    // finding.
    EXPECT_NE(lines[lines.size() - 5].find("detected"), std::string::npos) << lines[lines.size() - 5];
}

TEST_F(Trust, AProcessLineCarriesItsNoteWhenItsFileIsNotVerified)
{
    // In this mode the note goes on the process line itself, in the colour of the product's kind:
    // Red for the firewall, Orange for the antivirus.
    List(ListMode::ProcessesOnly);
    EXPECT_EQ(TrustLinesOfTheReport(),
              (std::vector<std::string>{"Orange|/tmp/x/clamd -> ClamAV [not verified: not from a package]",
                                        "Red|/usr/bin/opensnitchd -> OpenSnitch [not verified: differs from package "
                                        "opensnitch]",
                                        "Orange|clamd -> ClamAV [not verified: could not be checked: its file is not "
                                        "known]"}));
}

TEST_F(Trust, VerifyChecksEveryProcessAndTheOriginalListingAndAReplayNone)
{
    // Seven processes, two of them sharing one file, give five files asked about, with the shared
    // file asked about once.
    List(ListMode::ProcessesOnly, CheckFiles::All);
    EXPECT_EQ(m_source.CheckedFiles().size(), 5u) << "every path but the repeated one";

    // false means checks are switched off. true means a replayed snapshot with the default checks.
    // Neither may ask about a file or write a trust line.
    for (const bool replayed : {false, true}) {
        // The count so far, so that only checks made by this listing show as a difference.
        const std::size_t before = m_source.CheckedFiles().size();
        List(ListMode::Simple, replayed ? CheckFiles::Recognised : CheckFiles::None, replayed);
        EXPECT_EQ(m_source.CheckedFiles().size(), before) << replayed;
        EXPECT_TRUE(TrustLinesOfTheReport().empty()) << replayed;
    }
}

TEST_F(Trust, JsonAndPrometheusCarryTheSameFacts)
{
    // The JSON keeps the snapshot's process order: index 0 is process 10, index 2 is the /tmp
    // copy, and index 4 is the shell.
    const Listing listing = List(ListMode::Simple);
    MachineContext context;
    context.programVersion = "1.1.3";
    const Json document = Json::parse(WriteJsonReport(listing, context));
    const Json& processes = document["processes"];
    EXPECT_EQ(processes[0]["authenticity"],
              Json::parse(R"({"state": "verified", "by": "clamav-daemon", "source": "package"})"));
    EXPECT_EQ(processes[2]["authenticity"], Json::parse(R"({"state": "unverified", "reason": "not from a package"})"));
    EXPECT_FALSE(processes[4].contains("authenticity")) << "an unrecognised process is not checked";
    // The second service is the stopped one. No start type was set on it, hence "unknown".
    EXPECT_EQ(document["services"][1]["state"], "stopped");
    EXPECT_EQ(document["services"][1]["startType"], "unknown");
    EXPECT_EQ(document["summary"]["lines"].back()["text"], "Not running: Application firewall (OpenSnitch)");

    // Processes 10 and 11 make the verified count of 2, and the /tmp copy alone is the unverified
    // 1.
    const std::string metrics = WritePrometheusReport(listing, context);
    for (const char* series :
         {"kestrove_recognised_processes{kind=\"antivirus\",label=\"ClamAV\",fragment=\"clamd\",authenticity=\"verified\"} 2",
          "kestrove_recognised_processes{kind=\"antivirus\",label=\"ClamAV\",fragment=\"clamd\",authenticity="
          "\"unverified\"} 1",
          "kestrove_recognised_service_state{name=\"Application firewall\",label=\"OpenSnitch\",state=\"stopped\","
          "start_type=\"unknown\"} 1"}) {
        // Each series is looked for between line feeds, so that it matches a whole line and a
        // count of 2 is not mistaken for 20 or a longer series.
        EXPECT_NE(metrics.find(std::string("\n") + series + "\n"), std::string::npos) << series << "\n" << metrics;
    }
}

// A stopped service stays in the snapshot for the "Not running" line, but is listed and
// counted as before: not at all, since the report has never shown stopped services.
TEST_F(Trust, AStoppedServiceIsToldNotRunningButNeitherListedNorCountedAsDetected)
{
    // Of the three services, only the running one may show.
    List(ListMode::ServicesOnly);
    for (const std::string& line : ReportLines(m_view)) {
        EXPECT_EQ(line.find("Application firewall"), std::string::npos) << line;
        EXPECT_EQ(line.find("OpenBSD Secure Shell server"), std::string::npos) << line;
    }
    bool clamListed = false;
    for (const std::string& line : ReportLines(m_view)) {
        clamListed = clamListed || line == "Red|Clam AntiVirus userspace daemon: ClamAV";
    }
    EXPECT_TRUE(clamListed) << "the running service is still listed";

    // The listing is made again in Simple mode to feed the metrics.
    const Listing listing = List(ListMode::Simple);
    MachineContext context;
    context.programVersion = "1.1.3";
    const std::string metrics = WritePrometheusReport(listing, context);
    EXPECT_EQ(metrics.find("kestrove_recognised_services{label=\"OpenSnitch\""), std::string::npos) << metrics;
    // One service is listed: the daemon's, the only running one of the three.
    EXPECT_NE(metrics.find("\nkestrove_services_listed 1\n"), std::string::npos) << metrics;
}

}  // namespace
