// SPDX-License-Identifier: GPL-2.0-or-later
// Several rows matching one text: the most specific match counts, in the built-in
// tables; every matching row counts, as at first, in the given-only set that
// --base-tables lists with. Names that only given rows match come out as they did.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "recognition/Matching.h"
#include "recognition/SignatureTables.h"
#include "text/Utf8.h"

namespace {

using PT = ProcessTable;
using ST = SignatureTable;
using MK = MatchKind;

const CSignatureTables& BuiltIn()
{
    static const CSignatureTables tables = CSignatureTables::BuiltIn();
    return tables;
}

std::string Narrow(std::wstring_view text)
{
    return sys::WideToUtf8(text);
}

ST TableOf(PT table)
{
    return table == PT::Firewall ? ST::Firewall : table == PT::Antivirus ? ST::Antivirus : ST::Antispyware;
}

// What a text is recognised as, by the labels of the rows that count; a company row
// shows its alias, or its own text where it has none, as the summary does.
std::vector<std::wstring> ProcessLabels(const CSignatureTables& tables, std::wstring_view name)
{
    std::vector<std::wstring> labels;
    for (const ProcessMatch& match : MatchProcessName(tables, name, false)) {
        labels.emplace_back(ProcessMatchLabel(tables, match));
    }
    return labels;
}

std::vector<std::wstring> CompanyLabels(const CSignatureTables& tables, std::wstring_view company)
{
    std::vector<std::size_t> rows;
    MatchCompany(tables, company, &rows);
    std::vector<std::wstring> labels;
    for (const std::size_t row : rows) {
        const SignatureRow& r = tables.Rows(ST::Company)[row];
        labels.push_back(r.label.empty() ? r.fragment : r.label);
    }
    return labels;
}

std::vector<std::wstring> ServiceLabels(const CSignatureTables& tables, std::wstring_view display,
                                        std::wstring_view serviceName)
{
    const std::optional<ServiceMatch> match = MatchService(tables, display, serviceName);
    return match ? std::vector<std::wstring>{std::wstring(match->vendor)} : std::vector<std::wstring>{};
}

enum class Kind { Process, Company, Service };

struct AuditCase {
    Kind kind;
    const wchar_t* text;         // process name, company or service display name
    const wchar_t* serviceName;  // the short name; empty in a replayed report
    std::vector<std::wstring> expected;
};

std::vector<std::wstring> Labels(const CSignatureTables& tables, const AuditCase& c)
{
    switch (c.kind) {
    case Kind::Process: return ProcessLabels(tables, c.text);
    case Kind::Company: return CompanyLabels(tables, c.text);
    case Kind::Service: return ServiceLabels(tables, c.text, c.serviceName);
    }
    return {};
}

// The names an audit of today's products found recognised wrongly, live and replayed.
TEST(MostSpecificMatch, TheAuditsNamesAreTheirOwnProductsOnly)
{
    const AuditCase cases[] = {
        // The given "AntiVir" (Avira) lies in ClamAV's and G DATA's display names.
        {Kind::Service, L"Clam AntiVirus userspace daemon", L"clamav-daemon.service", {L"ClamAV"}},
        {Kind::Service, L"Clam AntiVirus userspace daemon", L"", {L"ClamAV"}},
        {Kind::Service, L"clamav-daemon Clam AntiVirus userspace daemon", L"", {L"ClamAV"}},
        {Kind::Service, L"G Data AntiVirus Proxy Service", L"AVKProxy", {L"G DATA"}},
        {Kind::Service, L"G Data AntiVirus Proxy Service", L"", {L"G DATA"}},
        {Kind::Service, L"GDSG Data AntiVirus Scan Service", L"GDScan", {L"G DATA"}},
        {Kind::Service, L"GDSG Data AntiVirus Scan Service", L"", {L"G DATA"}},
        // The given firewall.exe lies in Fort Firewall's program.
        {Kind::Process, L"C:\\Program Files\\Fort Firewall\\FortFirewall.exe", L"", {L"Fort Firewall"}},
        // The given "eEye" lies in "FireEye".
        {Kind::Company, L"FireEye, Inc.", L"", {L"FireEye"}},
        // Sophos on Linux, by its programs' paths.
        {Kind::Process, L"/opt/sophos-av/sbin/savd", L"", {L"Sophos"}},
        {Kind::Process, L"/opt/sophos-spl/plugins/av/sbin/soapd", L"", {L"Sophos"}},
        // A company row names the company: its VPN clients are no other product of it.
        {Kind::Company, L"Palo Alto Networks", L"", {L"Palo Alto Networks"}},
        {Kind::Company, L"Check Point Software Technologies Ltd.", L"", {L"Check Point"}},
        // The 64-bit program folder, as a replayed line's name now reads.
        {Kind::Process, L"C:\\Program Files (x86)\\Kaspersky Lab\\avpui.exe", L"", {L"Kaspersky"}},
    };
    for (const AuditCase& c : cases) {
        SCOPED_TRACE(Narrow(c.text) + " / " + Narrow(c.serviceName));
        EXPECT_EQ(Labels(BuiltIn(), c), c.expected);
    }
}

// The given-only set keeps the first behaviour whatever rows follow: the choice is the
// tables', not the rows'.
TEST(MostSpecificMatch, EveryMatchingRowCountsWhereTheTablesSaySo)
{
    CSignatureTables tables = CSignatureTables::BuiltIn();
    EXPECT_EQ(tables.Rule(), MatchRule::MostSpecific);
    EXPECT_EQ(CSignatureTables::GivenOnly().Rule(), MatchRule::EveryMatch);
    tables.SetRule(MatchRule::EveryMatch);
    EXPECT_EQ(ProcessLabels(tables, L"C:\\Program Files\\Fort Firewall\\FortFirewall.exe"),
              (std::vector<std::wstring>{L"PCSecurityShield/BitGuard Personal Firewall", L"Fort Firewall"}));
    EXPECT_EQ(CompanyLabels(tables, L"FireEye, Inc."), (std::vector<std::wstring>{L"eEye", L"FireEye"}));
    EXPECT_EQ(ServiceLabels(tables, L"Clam AntiVirus userspace daemon", L"clamav-daemon.service"),
              std::vector<std::wstring>{L"Avira"});
}

// Tables of the given rows and a few rows of a made-up product, matched by the new rule.
CSignatureTables WithRows(ST table, std::initializer_list<SignatureRow> rows)
{
    CSignatureTables tables = CSignatureTables::GivenOnly();
    for (const SignatureRow& row : rows) {
        tables.Append(table, row);
    }
    tables.SetRule(MatchRule::MostSpecific);
    return tables;
}

TEST(MostSpecificMatch, LongerFragmentThenWholeNameThenPrefixThenSubstringThenTableOrder)
{
    // Table order is the reverse of the expected order of preference, so that only
    // specificity can pick.
    const CSignatureTables tables = WithRows(ST::Antivirus, {
                                                                {L"tool", L"substring", MK::Substring},
                                                                {L"tool", L"prefix", MK::Prefix},
                                                                {L"tool", L"whole", MK::WholeName},
                                                                {L"toolkit", L"longer", MK::Substring},
                                                                {L"tool", L"substring again", MK::Substring},
                                                            });
    const struct {
        const wchar_t* name;
        std::vector<std::wstring> expected;
    } cases[] = {
        {L"/opt/x/tool", {L"whole"}},
        {L"/opt/x/toolbox", {L"prefix"}},
        {L"/opt/tool/x", {L"substring", L"substring again"}},  // a tie: both count, in table order
        {L"/opt/x/toolkit", {L"longer"}},
        {L"C:\\x\\TOOLKIT.EXE", {L"longer"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.name));
        RecognitionCounters counters(tables);
        std::vector<std::wstring> labels;
        for (const ProcessMatch& match : MatchProcessName(tables, c.name, false, counters)) {
            labels.emplace_back(ProcessMatchLabel(tables, match));
            EXPECT_EQ(counters.antivirus[match.row], 1);
        }
        EXPECT_EQ(labels, c.expected);
        // Only the rows that count move a counter.
        int total = 0;
        for (const std::int32_t count : counters.antivirus) {
            total += count;
        }
        EXPECT_EQ(total, static_cast<int>(c.expected.size()));
    }
}

// A table says what kind of protection a row stands for, so the contest runs within
// each table: a copy of a product in a folder named after this program is both.
TEST(MostSpecificMatch, TheContestRunsWithinEachProcessTable)
{
    RecognitionCounters counters(BuiltIn());
    const auto matches = MatchProcessName(BuiltIn(), L"/tmp/kestrove-test/clamd", false, counters);
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_EQ(matches[0], (ProcessMatch{PT::Firewall, 31}));
    EXPECT_EQ(TableOf(matches[1].table), ST::Antivirus);
    EXPECT_EQ(ProcessMatchLabel(BuiltIn(), matches[1]), L"ClamAV");
    EXPECT_EQ(counters.firewall[31], 1);

    // The given duplicate Defender rows tie and both count, as before.
    EXPECT_EQ(MatchProcessName(BuiltIn(), L"C:\\Windows\\msascui.exe", false),
              (std::vector<ProcessMatch>{{PT::Antispyware, 2}, {PT::Antispyware, 4}}));
}

TEST(MostSpecificMatch, ServicesTakeTheMostSpecificOfEveryColumnOneRowCounted)
{
    const CSignatureTables tables = WithRows(ST::Service, {
                                                              {L"Sentry", L"by prefix", MK::Prefix},
                                                              {L"Sentry", L"by name", MK::WholeName},
                                                              {L"AVG Antivirus", L"longer", MK::Substring},
                                                              {L"Norton", L"same length", MK::Substring},
                                                          });
    const std::size_t given = CSignatureTables::GivenRows(ST::Service);
    const struct {
        const wchar_t* display;
        const wchar_t* serviceName;
        std::optional<ServiceMatch> expected;
    } cases[] = {
        {L"Some service", L"Sentry", ServiceMatch{given + 1, ServiceColumn::Fragment, L"by name"}},
        {L"Sentry Agent", L"", ServiceMatch{given, ServiceColumn::Fragment, L"by prefix"}},
        // A longer appended row beats the given fragment "AVG" ...
        {L"AVG Antivirus", L"", ServiceMatch{given + 2, ServiceColumn::Fragment, L"longer"}},
        // ... a given vendor label beats a shorter given fragment ...
        {L"AVG by ZoneAlarm", L"", ServiceMatch{1, ServiceColumn::Vendor, L"ZoneAlarm"}},
        // ... and at equal length the given fragment stays first.
        {L"Norton Ghost", L"", ServiceMatch{3, ServiceColumn::Fragment, L"Norton/Symantec"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.display));
        RecognitionCounters counters(tables);
        EXPECT_EQ(MatchService(tables, c.display, c.serviceName, counters), c.expected);
        int total = 0;
        for (const auto* column : {&counters.serviceFragment, &counters.serviceVendor}) {
            for (const std::int32_t count : *column) {
                total += count;
            }
        }
        EXPECT_EQ(total, 1);
        const auto& column =
            c.expected->column == ServiceColumn::Fragment ? counters.serviceFragment : counters.serviceVendor;
        EXPECT_EQ(column[c.expected->row], 1);
    }
}

TEST(MostSpecificMatch, ACompanyRowInsideALongerRowsMatchGivesWayUnlessItAlsoStandsAlone)
{
    const struct {
        const wchar_t* company;
        std::vector<std::wstring> expected;
    } cases[] = {
        {L"FireEye, Inc.", {L"FireEye"}},
        {L"FIREEYE", {L"FireEye"}},
        // eEye has a place of its own here.
        {L"eEye Digital Security, a FireEye partner", {L"eEye", L"FireEye"}},
        // Rows side by side, none inside another: both count, as before.
        {L"Trend Micro for McAfee", {L"Trend Micro", L"McAfee"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.company));
        RecognitionCounters counters(BuiltIn());
        std::vector<std::size_t> rows;
        EXPECT_TRUE(MatchCompany(BuiltIn(), c.company, counters, &rows));
        std::vector<std::wstring> labels;
        for (const std::size_t row : rows) {
            labels.push_back(BuiltIn().Rows(ST::Company)[row].fragment);
            EXPECT_EQ(counters.company[row], 1);
        }
        EXPECT_EQ(labels, c.expected);
        int total = 0;
        for (const std::int32_t count : counters.company) {
            total += count;
        }
        EXPECT_EQ(total, static_cast<int>(c.expected.size()));
    }

    // A whole-name row takes the whole text, so a shorter row inside it gives way.
    const CSignatureTables tables =
        WithRows(ST::Company, {{L"Acme", L"", MK::Substring}, {L"Acme Labs", L"", MK::WholeName}});
    std::vector<std::size_t> rows;
    EXPECT_TRUE(MatchCompany(tables, L"acme labs", &rows));
    EXPECT_EQ(rows, (std::vector<std::size_t>{VendorCompanyRows + 1}));
    rows.clear();
    EXPECT_TRUE(MatchCompany(tables, L"Acme Labs GmbH", &rows));
    EXPECT_EQ(rows, (std::vector<std::size_t>{VendorCompanyRows}));
}

// --- Names that only given rows match come out as they did ---

std::vector<std::string> Lines(const std::string& file)
{
    std::vector<std::string> lines;
    std::ifstream in(std::string(KESTROVE_TEST_DATA) + "/" + file);
    EXPECT_TRUE(in) << file;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

struct Names {
    std::vector<std::wstring> processes;
    std::vector<std::wstring> companies;
    std::vector<std::wstring> services;
};

// Every name of the stock-name corpus and of the replayed reports. A report's process
// line gives its whole text, the name before " (" and the company inside; a service
// line its name.
Names CorpusAndReportNames()
{
    Names names;
    const auto add = [](std::vector<std::wstring>& to, const std::string& text) {
        to.push_back(sys::Utf8ToWide(text));
    };
    for (const char* file : {"wine-programs.txt", "linux-programs.txt", "windows-programs.txt", "vendor-programs.txt",
                             "debian-packages.txt"}) {
        for (const std::string& line : Lines(std::string("corpus/") + file)) {
            add(names.processes, line);
        }
    }
    for (const char* file : {"debian-maintainers.txt", "windows-companies.txt", "vendor-companies.txt"}) {
        for (const std::string& line : Lines(std::string("corpus/") + file)) {
            add(names.companies, line);
        }
    }
    for (const char* file : {"wine-services.txt", "systemd-units.txt", "systemd-descriptions.txt",
                             "windows-services.txt", "vendor-services.txt", "debian-packages.txt"}) {
        for (const std::string& line : Lines(std::string("corpus/") + file)) {
            add(names.services, line);
        }
    }
    for (const char* folder : {"reports/", "reports/today-windows/", "reports/today-linux/"}) {
        for (const std::string& line : Lines(std::string(folder) + "services.txt")) {
            add(names.services, line);
        }
        for (const std::string& line : Lines(std::string(folder) + "processes.txt")) {
            if (line.starts_with("-- ")) {
                add(names.services, line.substr(3));
                continue;
            }
            add(names.processes, line);
            const std::size_t open = line.rfind(" (");
            if (open != std::string::npos) {
                add(names.processes, line.substr(0, open));
                const std::size_t slash = line.find(" / ", open);
                if (slash != std::string::npos) {
                    add(names.companies, line.substr(open + 2, slash - open - 2));
                }
            }
        }
    }
    return names;
}

bool OnlyGivenRows(const std::vector<ProcessMatch>& matches)
{
    for (const ProcessMatch& match : matches) {
        if (match.row >= CSignatureTables::GivenRows(TableOf(match.table))) {
            return false;
        }
    }
    return !matches.empty();
}

bool OnlyGivenRows(const std::vector<std::size_t>& rows)
{
    for (const std::size_t row : rows) {
        if (row >= VendorCompanyRows) {
            return false;
        }
    }
    return !rows.empty();
}

// Where a name is matched by given rows alone (every matching row counted), the
// built-in tables' rule gives what the given rows gave at first. The count of such
// names shows the check is not empty: the reports hold several, one matched twice.
TEST(MostSpecificMatch, NamesOnlyGivenRowsMatchAreRecognisedAsBefore)
{
    const CSignatureTables first = CSignatureTables::GivenOnly();
    CSignatureTables everyMatch = CSignatureTables::BuiltIn();
    everyMatch.SetRule(MatchRule::EveryMatch);
    const Names names = CorpusAndReportNames();
    ASSERT_GT(names.processes.size(), 60000u);

    int compared = 0;
    for (const std::wstring& name : names.processes) {
        if (!OnlyGivenRows(MatchProcessName(everyMatch, name, false))) {
            continue;
        }
        ++compared;
        EXPECT_EQ(MatchProcessName(BuiltIn(), name, false), MatchProcessName(first, name, false)) << Narrow(name);
    }
    for (const std::wstring& company : names.companies) {
        std::vector<std::size_t> all;
        MatchCompany(everyMatch, company, &all);
        if (!OnlyGivenRows(all)) {
            continue;
        }
        ++compared;
        std::vector<std::size_t> now;
        std::vector<std::size_t> before;
        MatchCompany(BuiltIn(), company, &now);
        MatchCompany(first, company, &before);
        EXPECT_EQ(now, before) << Narrow(company);
    }
    // A service is matched by its display name and, on the system, its short name.
    const std::size_t givenServices = CSignatureTables::GivenRows(ST::Service);
    for (const std::wstring& name : names.services) {
        const std::vector<SignatureRow>& rows = BuiltIn().Rows(ST::Service);
        bool appended = false;
        for (std::size_t row = givenServices; row < rows.size() && !appended; ++row) {
            appended = AppendedServiceRowMatches(rows[row], name, name);
        }
        const std::optional<ServiceMatch> before = MatchService(first, name, name);
        if (appended || !before) {
            continue;
        }
        ++compared;
        EXPECT_EQ(MatchService(BuiltIn(), name, name), before) << Narrow(name);
    }
    EXPECT_GE(compared, 15);
}

}  // namespace
