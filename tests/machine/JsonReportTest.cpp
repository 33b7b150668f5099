// SPDX-License-Identifier: GPL-2.0-or-later
// The JSON listing: built from the same walk as the report, so the two always agree
// (rebuilt line by line in every mode, on the emulation fixtures); what the walk read
// of each process; texts kept whole as UTF-8; and every document valid against the
// schema in the repository.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <set>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "formats/VersionBlock.h"
#include "platform/fake/FakeSystem.h"
#include "recognition/SignatureTables.h"
#include "report/ActivityTable.h"
#include "report/JsonReport.h"
#include "report/MachineNames.h"
#include "report/MemoryReportView.h"
#include "report/ReportBuilder.h"
#include "tests/machine/ReportAgreement.h"
#include "tests/platform/VersionResources.h"
#include "sources/plain/PlainSource.h"
#include "tests/machine/SchemaCheck.h"
#include "tests/report/ReportTestSupport.h"
#include "tests/report/TestListing.h"

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

// A fixed host and program version keep the documents the same from run to run.
MachineContext Context()
{
    MachineContext context;
    context.host = L"test-host";
    context.programVersion = "1.1.3";
    return context;
}


// One listing: the report in the view, the document from the same listing.
struct Written {
    std::vector<ViewLine> lines;
    std::string text;
    Json document;
};

// The view already holds the report lines, and the document is written from the same listing.
// Parsing with exceptions turned off gives a discarded value on malformed text instead of
// throwing, and the emulated test checks for that value.
Written WrittenOf(const Listing& made, CMemoryReportView& view)
{
    Written written;
    written.lines = ReportLinesOf(view);
    written.text = WriteJsonReport(made, Context());
    written.document = Json::parse(written.text, nullptr, false);
    return written;
}

// The view and message stream are built fresh for each call; only the activity table is passed in
// by the caller.
Written ListAndWrite(const ListOptions& options, bool emulation, ActivityTable& activity, std::wstring_view user = L"alice")
{
    CMemoryReportView view;
    std::ostringstream messages;
    const Listing made = TestListing(options, user, activity, emulation, view, messages);
    return WrittenOf(made, view);
}

// These are all five listing modes, and each is rebuilt and compared against its report.
const std::int32_t kModes[] = {ListMode::Simple, ListMode::ProcessesOnly, ListMode::ProcessesServices,
                               ListMode::ProcessesModules, ListMode::ServicesOnly};

// The emulation fixtures, each set in a directory of its own as the current one.
class EmulatedJson : public ::testing::Test {
protected:
    // Process id 3 is the fixtures' own Kestrove.exe, so that process is treated as the program's
    // own.
    EmulatedJson() { m_system.Core().SetCurrentProcessId(3); }

    // An empty folder name selects the reports directory itself, the base fixture set.
    void UseFixtures(const std::string& folder) { m_folder.Use(fs::path(KESTROVE_TEST_DATA) / "reports" / folder); }

    sys::CFakeSystem m_system;
    sys::CScopedSystem m_scope{m_system};
    const CEmulationDirectory m_folder{"kestrove-json"};
};

TEST_F(EmulatedJson, EveryModeAgreesWithItsReportAndMatchesTheSchema)
{
    struct Variant {
        const char* what;
        void (*adjust)(ListOptions&);
    };
    // The lambdas capture nothing, so they convert to plain function pointers that each change one
    // set of options.
    const Variant variants[] = {
        {"defaults", [](ListOptions&) {}},
        {"ids, parents, commands",
         [](ListOptions& o) {
             o.showPid = 1;
             o.showParentPid = 1;
             o.showCommand = 1;
         }},
        {"no version info: notes on the lines", [](ListOptions& o) { o.versionInfo = 0; }},
    };
    std::vector<std::string> documents;
    // Every folder, mode and variant is combined: 3 × 5 × 3 gives 45 listings.
    for (const char* folder : {"", "today-linux", "today-windows"}) {
        UseFixtures(folder);
        for (const std::int32_t mode : kModes) {
            for (const Variant& variant : variants) {
                SCOPED_TRACE(std::string(folder) + " mode " + std::to_string(mode) + " " + variant.what);
                ListOptions options = ReportOptions(mode);
                variant.adjust(options);
                // A new activity table for each listing keeps counts from one listing out of the
                // next.
                ActivityTable activity;
                const Written listing = ListAndWrite(options, true, activity);
                // A discarded document means the text was not valid JSON, and only its first 500
                // characters are shown.
                ASSERT_FALSE(listing.document.is_discarded()) << listing.text.substr(0, 500);
                EXPECT_TRUE(JsonAgreesWithReport(listing.document, listing.lines));
                EXPECT_EQ(listing.document["emulation"], true);
                EXPECT_EQ(listing.document["options"]["mode"], ModeName(mode));
                documents.push_back(listing.text);
            }
        }
    }
    // All 45 texts are gathered and checked against the schema in a single call.
    EXPECT_TRUE(MatchesListingSchema(documents));
}

TEST_F(EmulatedJson, SimpleSummaryCarriesItsFindingsAsData)
{
    UseFixtures("");
    ActivityTable activity;
    const Written listing = ListAndWrite(ReportOptions(ListMode::Simple), true, activity);
    const Json& findings = listing.document["summary"]["findings"];
    // A vendor-column service match names the label it found, and the own process
    // (Kestrove.exe, id 3) counts no firewall row.
    const Json expected = Json::parse(R"([
        {"kind": "service", "column": "fragment", "row": 1, "fragment": "TrueVector", "label": "ZoneAlarm", "count": 1,
         "line": "1 Service(s) from ZoneAlarm (TrueVector) detected", "colour": "red"},
        {"kind": "service", "column": "fragment", "row": 2, "fragment": "AntiVir", "label": "Avira", "count": 1,
         "line": "1 Service(s) from Avira (AntiVir) detected", "colour": "red"},
        {"kind": "service", "column": "fragment", "row": 4, "fragment": "AVG", "label": "AVG", "count": 1,
         "line": "1 Service(s) from AVG (AVG) detected", "colour": "red"},
        {"kind": "service", "column": "fragment", "row": 6, "fragment": "avgio", "label": "Avira", "count": 1,
         "line": "1 Service(s) from Avira (avgio) detected", "colour": "red"},
        {"kind": "service", "column": "vendor", "row": 2, "fragment": "Avira", "label": "Avira", "count": 1,
         "line": "1 Service(s) from Avira detected", "colour": "red"},
        {"kind": "firewall", "row": 0, "fragment": "vsmon.exe", "label": "ZoneAlarm", "count": 1,
         "line": "firewall process from ZoneAlarm detected", "colour": "red"},
        {"kind": "antivirus", "row": 5, "fragment": "avguard.exe", "label": "Avira", "count": 1,
         "line": "antivirus process from Avira detected", "colour": "orange"},
        {"kind": "antispyware", "row": 2, "fragment": "msascui.exe", "label": "Microsoft Windows Defender", "count": 1,
         "line": "antispy process from Microsoft Windows Defender detected", "colour": "orange"},
        {"kind": "antispyware", "row": 4, "fragment": "msascui.exe", "label": "Microsoft Windows Defender", "count": 1,
         "line": "antispy process from Microsoft Windows Defender detected", "colour": "orange"},
        {"kind": "company", "row": 0, "fragment": "Zone Labs", "label": "", "count": 1,
         "line": "1 processes from Zone Labs detected", "colour": "black"},
        {"kind": "company", "row": 6, "fragment": "GRISOFT", "label": "AVG", "count": 1,
         "line": "1 processes from GRISOFT (AVG) detected", "colour": "black"},
        {"kind": "company", "row": 9, "fragment": "Avira", "label": "", "count": 1,
         "line": "1 processes from Avira detected", "colour": "black"}])");
    EXPECT_EQ(findings, expected) << findings.dump(1);
    // In Simple mode every one of the 7 processes is counted as shown, and the count text is
    // "n.a.".
    EXPECT_EQ(listing.document["count"], Json::parse(R"({"shown": 7, "total": 7, "text": "n.a."})"));
}

TEST_F(EmulatedJson, RepeatedListingsGiveIndependentDocuments)
{
    // Nothing of the first listing stays in the second, though the view and the
    // activity table are the same.
    UseFixtures("");
    CMemoryReportView view;
    ActivityTable activity;
    std::ostringstream messages;
    const Listing first =
        TestListing(ReportOptions(ListMode::ProcessesServices), L"alice", activity, true, view, messages);
    ASSERT_TRUE(first.snapshot.processes.has_value());
    // The same view and activity table are reused on purpose, so the second document must hold
    // only the second listing.
    const Listing second = TestListing(ReportOptions(ListMode::ServicesOnly), L"alice", activity, true, view, messages);
    const Json document = Json::parse(WriteJsonReport(second, Context()));
    // A ServicesOnly listing has no process member at all, even though the first listing had
    // processes.
    EXPECT_FALSE(document.contains("processes"));
    EXPECT_EQ(document["services"].size(), 6u);
    EXPECT_TRUE(JsonAgreesWithReport(document, ReportLinesOf(view)));
}


// The live path through the fake system.
class LiveJson : public ::testing::Test {
protected:
    LiveJson()
    {
        // Process 4242 is the program's own. The windir variable gives the fake system a Windows
        // directory.
        m_system.Core().SetCurrentProcessId(4242);
        m_system.Core().SetEnvironmentVariable(L"windir", L"C:\\WINDOWS");
    }

    sys::FakeProcess& Add(DWORD id, const std::wstring& path, const std::wstring& account)
    {
        sys::FakeProcess& process = m_system.Processes().Add(id, path);
        process.account = account;
        process.creationTime = {1, 1};
        return process;
    }

    // Each listing is checked against its report and kept, so TearDown can validate every document
    // of the test together.
    Written List(const ListOptions& options)
    {
        Written listing = ListAndWrite(options, false, m_activity);
        EXPECT_TRUE(JsonAgreesWithReport(listing.document, listing.lines));
        m_documents.push_back(listing.text);
        return listing;
    }

    // The schema check runs once over every document the test listed.
    void TearDown() override { EXPECT_TRUE(MatchesListingSchema(m_documents)); }

    sys::CFakeSystem m_system;
    sys::CScopedSystem m_scope{m_system};
    ActivityTable m_activity;
    std::vector<std::string> m_documents;
};

TEST_F(LiveJson, AProcessCarriesWhatTheWalkReadOfIt)
{
    sys::FakeProcess& app = Add(10, L"C:\\Program Files\\App\\app.exe", L"bob");
    app.parentId = 7;
    app.peakWorkingSetSize = 8'388'608;
    app.workingSetSize = 4'194'304;
    app.SetCommandLine(L"\"C:\\Program Files\\App\\app.exe\" --serve");
    // The module's version resource names "Agnitum Ltd.", which the company table matches at row 5
    // by the substring "Agnitum"; that match turns the process orange and records the module that
    // caused it.
    app.AddModule(L"C:\\Program Files\\Agnitum\\hook.dll");
    m_system.SetVersionResource(L"C:\\Program Files\\Agnitum\\hook.dll",
                                VersionResource(L"Agnitum Ltd.", L"Outpost hook"));
    Add(4242, L"C:\\Tools\\Kestrove.exe", L"alice");

    ListOptions options = ReportOptions(ListMode::ProcessesModules);
    options.showCommand = 1;
    // With Hide User set, alice's own process 4242 is left out, so one of the two processes is
    // shown and the count reads "1 of 2 shown".
    options.hideUser = 1;  // the owner is read for this filter
    const Written listing = List(options);
    const Json& processes = listing.document["processes"];
    ASSERT_EQ(processes.size(), 1u) << "alice's own process is hidden";
    const Json expected = Json::parse(R"({
        "id": 10, "parentId": 7, "name": "C:\\Program Files\\App\\app.exe",
        "commandLine": "\"C:\\Program Files\\App\\app.exe\" --serve", "owner": "bob",
        "company": "", "description": "", "workingSetPeak": 8388608, "workingSet": 4194304, "own": false,
        "colour": "orange",
        "recognised": [{"kind": "company", "row": 5, "fragment": "Agnitum", "label": "", "match": "substring",
                        "module": "C:\\Program Files\\Agnitum\\hook.dll"}],
        "modules": [{"path": "C:\\Program Files\\App\\app.exe", "company": "", "description": ""},
                    {"path": "C:\\Program Files\\Agnitum\\hook.dll", "company": "Agnitum Ltd.",
                     "description": "Outpost hook"}]})");
    EXPECT_EQ(processes[0], expected) << processes[0].dump(1);
    EXPECT_EQ(listing.document["count"], Json::parse(R"({"shown": 1, "total": 2, "text": "1 of 2 shown"})"));
    EXPECT_EQ(listing.document["options"]["hideUser"], true);
    EXPECT_EQ(listing.document["user"], "alice");
    EXPECT_EQ(listing.document["host"], "test-host");
    // The back end and system version come from the fake system's defaults.
    EXPECT_EQ(listing.document["backEnd"], "toolhelp");
    EXPECT_EQ(listing.document["system"], Json::parse(R"({"platformId": 2, "major": 10, "minor": 0, "build": 19045})"));
}

TEST_F(LiveJson, UnreadDetailsAreNullNotEmpty)
{
    Add(10, L"C:\\Apps\\tool.exe", L"bob");
    // The command-line option is not set and no option needs the owner, so those details stay null
    // rather than empty strings.
    const Written listing = List(ReportOptions(ListMode::ProcessesOnly));
    const Json& process = listing.document["processes"][0];
    EXPECT_TRUE(process["commandLine"].is_null());
    EXPECT_TRUE(process["owner"].is_null());
    EXPECT_TRUE(process["workingSet"].is_null());
    EXPECT_TRUE(process["workingSetPeak"].is_null());
}

TEST_F(LiveJson, FirewallVerdictNamesTheStateAndOnErrorTheFailingCode)
{
    struct Case {
        HRESULT create;
        HRESULT enabledResult;
        VARIANT_BOOL enabled;
        const char* firewall;
    };
    // Each case sets one result: creating the firewall object, reading its enabled flag, or the
    // flag itself. A failure prints the HRESULT as eight hexadecimal digits, and the flag is
    // ignored when its read fails.
    const Case cases[] = {
        {S_OK, S_OK, VARIANT_TRUE, R"({"firewall": "Windows Firewall", "state": "on"})"},
        {S_OK, S_OK, VARIANT_FALSE, R"({"firewall": "Windows Firewall", "state": "off"})"},
        {REGDB_E_CLASSNOTREG, S_OK, VARIANT_TRUE,
         R"({"firewall": "Windows Firewall", "state": "error", "code": "0x80040154"})"},
        {S_OK, E_ACCESSDENIED, VARIANT_TRUE,
         R"({"firewall": "Windows Firewall", "state": "error", "code": "0x80070005"})"},
    };
    for (const Case& c : cases) {
        m_system.Firewall().SetCreateResult(c.create);
        m_system.Firewall().SetFirewallEnabledResult(c.enabledResult);
        m_system.Firewall().SetEnabledValue(c.enabled);
        const Written listing = List(ReportOptions(ListMode::ProcessesOnly));
        EXPECT_EQ(listing.document["firewall"], Json::parse(c.firewall));
    }
    // Before NT 5.1 there is no firewall query, and no verdict.
    m_system.Core().SetVersion(5, 0);
    EXPECT_TRUE(List(ReportOptions(ListMode::ProcessesOnly)).document["firewall"].is_null());
}

TEST_F(LiveJson, SimpleModeTellsTheProductsOfSecurityCenter)
{
    m_system.SecurityCenter().SetProducts(sys::SecurityProductKind::Antivirus,
                                          {{L"Microsoft Defender Antivirus", 0x061100, L"windowsdefender://"}});
    // The quotes in the product name must survive JSON escaping unchanged. Though the antivirus
    // reports upToDate as true, the firewall product reports it as null.
    m_system.SecurityCenter().SetProducts(sys::SecurityProductKind::Firewall, {{L"Wall \"Pro\"", 0x061000, L""}});
    const Written listing = List(ReportOptions(ListMode::Simple));
    EXPECT_EQ(listing.document["registeredProducts"], Json::parse(R"([
        {"kind": "antivirus", "name": "Microsoft Defender Antivirus", "on": true, "upToDate": true},
        {"kind": "firewall", "name": "Wall \"Pro\"", "on": true, "upToDate": null}])"));
}

TEST_F(LiveJson, TextsStayWholeAsUtf8)
{
    // U+FFFD from a name that did not decode stays; a character beyond the BMP is one
    // character; a lone surrogate (possible in a Windows name) becomes U+FFFD; control
    // characters are escaped, not dropped.
    std::wstring name = L"C:\\Apps\\caf\u00e9-\U0001F600-\uFFFD-";
    // A lone surrogate cannot be written as a universal character name in a C++ literal, so it is
    // appended as a raw code unit.
    name += static_cast<wchar_t>(0xD800);
    name += L"-\x01.exe";
    Add(10, name, L"bob");
    const Written listing = List(ReportOptions(ListMode::ProcessesOnly));
    // In UTF-8, é becomes two bytes and U+1F600 four bytes, and both the kept U+FFFD and the lone
    // surrogate become EF BF BD.
    EXPECT_EQ(listing.document["processes"][0]["name"].get<std::string>(),
              "C:\\Apps\\caf\xC3\xA9-\xF0\x9F\x98\x80-\xEF\xBF\xBD-\xEF\xBF\xBD-\x01.exe");
    EXPECT_NE(listing.text.find("\\u0001"), std::string::npos);
}

// A system in its own terms: a Linux listing names the kernel and the distribution,
// the procfs back end and root by its name, and a firewall it could not read says why
// in Linux's words; the document is valid.
TEST(LinuxJson, TheSystemTheAccountAndAFirewallErrorInLinuxTerms)
{
    CPlainSource source;
    Snapshot& facts = source.Facts();
    facts.system.kernel = KernelRelease{L"Linux", L"6.1.0-28-amd64", L"Debian GNU/Linux 12 (bookworm)"};
    facts.backEnd = "procfs";
    // The verdict carries a reason and the number 1, which the document prints as "reason" and
    // "errno" in place of a hex code.
    facts.firewall = FirewallVerdict{FirewallState::Error, L"Firewall (nftables)", L"firewall (nftables)", {},
                                     L"reading the nftables ruleset needs root (CAP_NET_ADMIN)", 1};
    ProcessFacts sshd;
    sshd.id = 600;
    sshd.name = L"/usr/sbin/sshd";
    sshd.owner = L"root";
    // sshd is owned by root, the listing's own user, so Hide User removes it and the process list
    // ends up empty.
    sshd.systemOwner = true;
    facts.processes = std::vector<ProcessFacts>{sshd};
    ListOptions options = ReportOptions(ListMode::ProcessesOnly);
    options.hideUser = 1;
    ActivityTable activity;
    CMemoryReportView view;
    std::ostringstream messages;
    const Written written = WrittenOf(
        ListProcesses(options, L"root", source, BuiltInTables(), activity, view, messages), view);
    const Json& document = written.document;
    EXPECT_EQ(document["system"], Json::parse(R"j({"name": "Linux", "kernel": "6.1.0-28-amd64",
                                                   "distribution": "Debian GNU/Linux 12 (bookworm)"})j"));
    EXPECT_EQ(document["backEnd"], "procfs");
    EXPECT_EQ(document["user"], "root");
    EXPECT_EQ(document["firewall"], Json::parse(R"j({"firewall": "Firewall (nftables)", "state": "error",
        "reason": "reading the nftables ruleset needs root (CAP_NET_ADMIN)", "errno": 1})j"));
    // Hide User hides root's own process; Hide System would too.
    EXPECT_TRUE(document["processes"].empty());
    EXPECT_TRUE(MatchesListingSchema({written.text}));
}

// The schema itself must refuse what no listing may be, or its check would prove
// nothing: each of these is a valid document with one fault.
TEST(ListingSchema, RefusesDocumentsWithOneFault)
{
    sys::CFakeSystem system;
    sys::CScopedSystem scope(system);
    system.Processes().Add(10, L"C:\\Apps\\tool.exe");
    ActivityTable activity;
    const Json valid = ListAndWrite(ReportOptions(ListMode::ProcessesOnly), false, activity).document;
    // The unchanged document must pass first; otherwise every refusal below would prove nothing.
    ASSERT_TRUE(MatchesListingSchema({valid.dump()}));

    struct Fault {
        const char* what;
        void (*apply)(Json&);
    };
    const Fault faults[] = {
        {"a member left out", [](Json& d) { d.erase("host"); }},
        {"a member nobody knows", [](Json& d) { d["extra"] = 1; }},
        {"an unknown firewall state", [](Json& d) { d["firewall"]["state"] = "maybe"; }},
        {"an error without its code", [](Json& d) { d["firewall"]["state"] = "error"; }},
        {"a time not in UTC", [](Json& d) { d["time"] = "2024-05-01T12:00:00+02:00"; }},
        {"a process id below zero", [](Json& d) { d["processes"][0]["id"] = -1; }},
        {"modules outside modules mode", [](Json& d) { d["processes"][0]["modules"] = Json::array(); }},
        {"a summary outside Simple mode",
         [](Json& d) { d["summary"] = Json::parse(R"({"findings": [], "lines": [{"text": "x", "colour": "black"}]})"); }},
        {"processes missing in a mode that walks", [](Json& d) { d.erase("processes"); }},
        {"an unknown colour", [](Json& d) { d["processes"][0]["colour"] = "purple"; }},
    };
    std::vector<std::string> documents;
    for (const Fault& fault : faults) {
        // Each fault is applied to a fresh copy of the valid document, so each document carries
        // exactly one fault.
        Json document = valid;
        fault.apply(document);
        documents.push_back(document.dump());
    }
    std::string output;
    // All documents are checked in one run. The result holds the index of each refused document,
    // and the checker's output is shown with any fault that was wrongly accepted.
    const std::set<std::size_t> refused = RefusedBySchema(documents, output);
    for (std::size_t i = 0; i < std::size(faults); ++i) {
        EXPECT_EQ(refused.count(i), 1u) << faults[i].what << "\n" << output;
    }
}

// The comparison of document and report must see a difference, or its agreement
// would prove nothing: each change to a document that agrees makes it disagree.
TEST_F(EmulatedJson, TheComparisonSeesEveryKindOfDifference)
{
    UseFixtures("");
    struct Change {
        const char* what;
        std::int32_t mode;
        void (*apply)(Json&);
    };
    // Several changes read processes[1], so the base fixtures must list at least two processes in
    // these modes.
    const Change changes[] = {
        {"a process left out", ListMode::ProcessesOnly, [](Json& d) { d["processes"].erase(1); }},
        {"a name changed", ListMode::ProcessesOnly, [](Json& d) { d["processes"][0]["name"] = "other.exe"; }},
        {"a colour changed", ListMode::ProcessesOnly, [](Json& d) { d["processes"][1]["colour"] = "black"; }},
        {"a recognition left out", ListMode::ProcessesOnly, [](Json& d) { d["processes"][1]["recognised"].clear(); }},
        {"a module more", ListMode::ProcessesModules,
         [](Json& d) {
             d["processes"][1]["modules"].push_back(
                 Json{{"path", "C:\\x.dll"}, {"company", ""}, {"description", ""}});
         }},
        {"a service moved", ListMode::ProcessesServices,
         [](Json& d) { d["processes"][0]["services"] = d["processes"][1]["services"]; }},
        {"a service unrecognised", ListMode::ServicesOnly, [](Json& d) { d["services"][1]["recognised"] = nullptr; }},
        {"a finding's count", ListMode::Simple, [](Json& d) { d["summary"]["findings"][0]["count"] = 2; }},
        {"a summary line", ListMode::Simple, [](Json& d) { d["summary"]["lines"].erase(0); }},
        {"the firewall state", ListMode::Simple, [](Json& d) { d["firewall"]["state"] = "off"; }},
    };
    for (const Change& change : changes) {
        ActivityTable activity;
        Written listing = ListAndWrite(ReportOptions(change.mode), true, activity);
        // The untouched document must agree first, so any disagreement afterwards comes from the
        // one change alone.
        ASSERT_TRUE(JsonAgreesWithReport(listing.document, listing.lines)) << change.what;
        change.apply(listing.document);
        EXPECT_FALSE(JsonAgreesWithReport(listing.document, listing.lines)) << change.what;
    }
}

}  // namespace
