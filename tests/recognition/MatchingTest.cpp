// SPDX-License-Identifier: GPL-2.0-or-later
#include "recognition/Matching.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

namespace {

// The tables a listing recognises with: the given rows, then today's products.
const CSignatureTables& Tables()
{
    // Built once, on the first call, and shared read-only by every test; each RecognitionCounters
    // below is built from these same tables, so its arrays line up with their rows.
    static const CSignatureTables tables = CSignatureTables::BuiltIn();
    return tables;
}


using PT = ProcessTable;

// Starting from std::int32_t{0} makes std::accumulate add in that type whatever the element type
// of the array, so every sum compares directly with the int32 counts expected.
std::int32_t Sum(const auto& counts)
{
    return std::accumulate(counts.begin(), counts.end(), std::int32_t{0});
}

// Adds all six counter arrays, so a test can prove that a call counted nothing beyond the rows it
// expects: a process name that touched a company or service array would raise this total.
std::int32_t TotalCount(const RecognitionCounters& c)
{
    return Sum(c.firewall) + Sum(c.antivirus) + Sum(c.antispyware) + Sum(c.company) +
           Sum(c.serviceFragment) + Sum(c.serviceVendor);
}

// Reads the counter of the match's row in the array of the match's own table; at() throws on a row
// past that array, so a wrong row fails the test instead of reading beyond it.
std::int32_t CountOf(const RecognitionCounters& c, ProcessMatch m)
{
    switch (m.table) {
    case PT::Firewall: return c.firewall.at(m.row);
    case PT::Antivirus: return c.antivirus.at(m.row);
    case PT::Antispyware: return c.antispyware.at(m.row);
    }
    return -1;
}

// The expected matches are a whole ordered list: the order of the rows is checked as well as which
// rows match.
struct NameCase {
    std::wstring name;
    std::vector<ProcessMatch> expected;
};

TEST(MatchProcessName, FindsEveryMatchingRowIgnoringCaseAnywhereInTheName)
{
    const std::vector<NameCase> cases = {
        {L"C:\\Program Files\\Zone Labs\\ZoneAlarm\\VSMON.EXE", {{PT::Firewall, 0}}},
        {L"SUPERAntiSpyware.exe", {{PT::Antispyware, 5}}},
        {L"c:\\x\\superantispyware.EXE", {{PT::Antispyware, 5}}},
        {L"msascui.exe", {{PT::Antispyware, 2}, {PT::Antispyware, 4}}},
        // A substring test, not a test of the end of the name.
        {L"C:\\tools\\kavp.exe", {{PT::Antivirus, 6}}},
        {L"C:\\Program Files\\avp.exe.bak", {{PT::Antivirus, 6}}},
        // Mixed-case fragments match lower-case names.
        {L"c:\\nvidia\\nsvcappflt.exe", {{PT::Firewall, 15}}},
        {L"C:\\ZA\\SCANNINGPROCESS.EXE", {{PT::Antivirus, 8}}},
        // "ca.exe" lies inside many longer names; both rows are reported, firewall first.
        {L"C:\\x\\mca.exe avp.exe", {{PT::Firewall, 9}, {PT::Antivirus, 6}}},
        {L"/usr/bin/kestrove", {{PT::Firewall, 31}}},
        {L"C:\\Windows\\explorer.exe", {}},
        {L"", {}},
        // Names with spaces inside the fragment.
        {L"C:\\AOL\\aolsp scheduler.exe", {{PT::Antispyware, 6}}},
    };
    // Fresh counters for each case, so counts from one name do not carry into the next.
    for (const auto& c : cases) {
        RecognitionCounters counters(Tables());
        const auto matches = MatchProcessName(Tables(), c.name, false, counters);
        // Vectors compare element by element, so order matters: for "mca.exe avp.exe" firewall row
        // 9 must come before antivirus row 6.
        EXPECT_EQ(matches, c.expected) << std::string(c.name.begin(), c.name.end());
        for (const auto& m : c.expected) {
            // A row that appears once in the result was counted once.
            EXPECT_EQ(CountOf(counters, m), 1);
        }
        // Equal to the number of expected matches: "msascui.exe" matches two antispyware rows, so
        // the total is 2, and an empty or unknown name leaves it at 0.
        EXPECT_EQ(TotalCount(counters), static_cast<std::int32_t>(c.expected.size()));
    }
}

TEST(MatchProcessName, OwnProcessIsRecognisedButNotCounted)
{
    RecognitionCounters counters(Tables());
    // The true argument marks the program's own process: it still matches firewall row 31 but adds
    // nothing to any counter.
    const auto own = MatchProcessName(Tables(), L"C:\\Tools\\Kestrove.EXE", true, counters);
    ASSERT_EQ(own, (std::vector<ProcessMatch>{{PT::Firewall, 31}}));
    EXPECT_EQ(TotalCount(counters), 0);

    // A second running copy is an ordinary process and counts.
    MatchProcessName(Tables(), L"D:\\copy\\Kestrove.EXE", false, counters);
    MatchProcessName(Tables(), L"E:\\another\\kestrove.exe", false, counters);
    // Both copies pass false and count on row 31 despite their different case, so the row holds 2
    // and the own process is still not among them.
    EXPECT_EQ(counters.firewall[31], 2);
}

TEST(MatchProcessName, LabelsComeFromTheMatchingTable)
{
    // The same kind of row index reads the label of whichever table the match names, so each of
    // these three checks reads a different table.
    EXPECT_EQ(ProcessMatchLabel(Tables(), {PT::Firewall, 13}), L"Trend Micro");
    EXPECT_EQ(ProcessMatchLabel(Tables(), {PT::Antivirus, 6}), L"Kaspersky Lab");
    EXPECT_EQ(ProcessMatchLabel(Tables(), {PT::Antispyware, 9}), L"SpywareGuard");
}

TEST(MatchCompany, CountsEveryMatchingRowIgnoringCase)
{
    struct Case {
        std::wstring company;
        std::vector<std::size_t> rows;
    };
    const std::vector<Case> cases = {
        {L"Symantec Corporation", {1}},
        {L"ESET, spol. s r.o.", {15}},
        {L"Kaspersky Lab ZAO", {10}},
        // "Trend Micro" and "McAfee" both occur: both rows count.
        {L"Trend Micro for McAfee", {3, 4}},
        {L"Symantec", {}},  // only a fragment of the row, not the row's fragment
        {L"Microsoft Corporation", {}},
        {L"", {}},
    };
    for (const auto& c : cases) {
        RecognitionCounters counters(Tables());
        std::vector<std::size_t> matched;
        // Returns whether any row matched and fills the vector with the matched rows in row order:
        // "Trend Micro for McAfee" gives true and {3, 4}, the empty name false and {}.
        EXPECT_EQ(MatchCompany(Tables(), c.company, counters, &matched), !c.rows.empty())
            << std::string(c.company.begin(), c.company.end());
        EXPECT_EQ(matched, c.rows);
        for (std::size_t row = 0; row < counters.company.size(); ++row) {
            const bool expected = std::find(c.rows.begin(), c.rows.end(), row) != c.rows.end();
            EXPECT_EQ(counters.company[row], expected ? 1 : 0) << "row " << row;
        }
        // The total equals the company sum, so a company name never touches a process or service
        // counter.
        EXPECT_EQ(TotalCount(counters), Sum(counters.company));
    }
}

TEST(MatchService, FirstFragmentWinsThenFirstVendorCaseKept)
{
    struct Case {
        std::wstring name;
        std::optional<ServiceMatch> expected;
    };
    const std::vector<Case> cases = {
        // Row 2 ("AntiVir") comes before row 3 ("Norton").
        {L"Norton AntiVirus Auto-Protect", ServiceMatch{2, ServiceColumn::Fragment, L"Avira"}},
        // Case is kept: "avgio" is not "AVG".
        {L"avgio", ServiceMatch{6, ServiceColumn::Fragment, L"Avira"}},
        {L"AVG Resident Shield", ServiceMatch{4, ServiceColumn::Fragment, L"AVG"}},
        {L"TrueVector Internet Monitor", ServiceMatch{1, ServiceColumn::Fragment, L"ZoneAlarm"}},
        {L"Avira Scheduler", ServiceMatch{2, ServiceColumn::Vendor, L"Avira"}},
        {L"ZoneAlarm Updater", ServiceMatch{1, ServiceColumn::Vendor, L"ZoneAlarm"}},
        {L"Trend Micro Listener", ServiceMatch{0, ServiceColumn::Vendor, L"Trend Micro"}},
        {L"antivir", std::nullopt},
        {L"avira scheduler", std::nullopt},
        {L"Windows Update", std::nullopt},
        {L"", std::nullopt},
    };
    for (const auto& c : cases) {
        RecognitionCounters counters(Tables());
        const auto match = MatchService(Tables(), c.name, counters);
        // Equal optionals are both empty or hold equal matches, so a match where none is expected
        // fails here, and so does a wrong row, column or vendor.
        EXPECT_EQ(match, c.expected) << std::string(c.name.begin(), c.name.end());
        if (c.expected) {
            // A Fragment match counts in serviceFragment, a Vendor match in serviceVendor; the
            // expected column picks the array to check.
            const auto& column = c.expected->column == ServiceColumn::Fragment ? counters.serviceFragment
                                                                                : counters.serviceVendor;
            EXPECT_EQ(column[c.expected->row], 1);
            EXPECT_EQ(TotalCount(counters), 1);  // at most one row counts per service
        } else {
            EXPECT_EQ(TotalCount(counters), 0);
        }
    }
}

TEST(MatchService, RepeatedVendorLabelsCountOnlyOnTheirFirstRow)
{
    // The first rule, as --base-tables lists: "Norton" is a fragment, and fragments
    // come first. The built-in tables take the longer vendor label of the same row.
    const CSignatureTables given = CSignatureTables::GivenOnly();
    // The same three calls run on both table sets; only the column that row 3 counts in differs
    // between them.
    for (const CSignatureTables* tables : {&given, &Tables()}) {
        const bool first = tables == &given;
        SCOPED_TRACE(first ? "given only" : "built in");
        RecognitionCounters counters(*tables);
        MatchService(*tables, L"Avira", counters);
        MatchService(*tables, L"Norton/Symantec", counters);
        MatchService(*tables, L"Avira Guard", counters);
        // "Avira" and "Avira Guard" both land on vendor row 2, so that row holds 2 in either set.
        EXPECT_EQ(counters.serviceVendor[2], 2);
        // "Norton/Symantec" counts once on row 3: in the fragment column with the given rows only,
        // in the vendor column with the built-in tables.
        EXPECT_EQ(counters.serviceFragment[3], first ? 1 : 0);
        EXPECT_EQ(counters.serviceVendor[3], first ? 0 : 1);
        // No row from 5 onwards takes a count, so a label already counted on row 2 or 3 is not
        // counted again on a later row that repeats it.
        for (std::size_t row = 5; row < ServiceNameRows; ++row) {
            EXPECT_EQ(counters.serviceVendor[row], 0);
        }
    }
}

TEST(RecognitionCounters, ResetZeroesEveryArray)
{
    RecognitionCounters counters(Tables());
    MatchProcessName(Tables(), L"vsmon.exe avp.exe teatimer.exe", false, counters);
    MatchCompany(Tables(), L"Zone Labs", counters);
    MatchService(Tables(), L"OfficeScanNT", counters);
    MatchService(Tables(), L"Avira", counters);
    // These calls touch the process, company and both service arrays, 6 counts in all, so the
    // reset below is checked on every array.
    ASSERT_EQ(TotalCount(counters), 6);
    counters.Reset(Tables());
    EXPECT_EQ(TotalCount(counters), 0);
}

}  // namespace
