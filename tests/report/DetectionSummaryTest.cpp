// SPDX-License-Identifier: GPL-2.0-or-later
#include "report/DetectionSummary.h"

#include <gtest/gtest.h>

#include <functional>

#include "recognition/SignatureTables.h"
#include "report/MemoryReportView.h"
#include "tests/report/ViewLines.h"

namespace {

using C = ReportColor;

// One table-driven case: a label printed when the case fails, a function that sets counts on fresh
// counters, and the coloured lines the summary writer is expected to produce.
struct SummaryCase {
    const char* what;
    std::function<void(RecognitionCounters&)> count;
    std::vector<ViewLine> expected;  // without the empty last line
};

// The built-in tables are built once, on the first call, and kept in a function-local static.
// Every later call returns that same object, so counters sized from it and the tables handed to a
// writer always agree.
const CSignatureTables& BuiltIn()
{
    static const CSignatureTables tables = CSignatureTables::BuiltIn();
    return tables;
}

// Runs one summary writer into a fresh in-memory view and reads the view back as coloured lines.
// The tables default to the built-in set. A test with appended rows must pass the same tables its
// counters were built from.
std::vector<ViewLine> Summarise(const RecognitionCounters& counters,
                                void (*write)(ReportWriter&, const RecognitionCounters&, const CSignatureTables&),
                                const CSignatureTables& tables = BuiltIn())
{
    CMemoryReportView view;
    write(view, counters, tables);
    auto lines = ReadViewLines(view);
    // Every summary line ends in CR LF, so the view ends with one empty line.
    EXPECT_EQ(lines.back(), (ViewLine{L"", C::Black}));
    // The trailing empty line is dropped only after it has been checked, so a case that expects no
    // output compares against an empty vector.
    lines.pop_back();
    return lines;
}

// The expected lines show several rules at once. Rows report in table order within each kind. A
// label shared by two rows gives one line per counted row. Only company lines print the count, and
// always with the word "processes".
TEST(WriteProcessSummary, WritesTheFindingsGroupedByKindInRowOrder)
{
    const std::vector<SummaryCase> cases = {
        {"nothing found", [](RecognitionCounters&) {}, {{L"No known processes detected", C::Black}}},
        {"a label standing in two rows gives two lines; the count is not shown",
         [](RecognitionCounters& c) { c.firewall[13] = 2; c.firewall[12] = 1; },
         {{L"firewall process from Trend Micro detected", C::Red},
          {L"firewall process from Trend Micro detected", C::Red}}},
        {"the repeated antispyware row", [](RecognitionCounters& c) { c.antispyware[2] = 1; c.antispyware[4] = 1; },
         {{L"antispy process from Microsoft Windows Defender detected", C::Orange},
          {L"antispy process from Microsoft Windows Defender detected", C::Orange}}},
        {"a second copy of the program", [](RecognitionCounters& c) { c.firewall[31] = 1; },
         {{L"firewall process from this program (test only) detected", C::Red}}},
        {"company lines with and without alias; 'processes' even for one",
         [](RecognitionCounters& c) { c.company[6] = 3; c.company[1] = 1; },
         {{L"1 processes from Symantec Corporation detected", C::Black},
          {L"3 processes from GRISOFT (AVG) detected", C::Black}}},
        {"kinds come in a fixed order whatever rows counted",
         [](RecognitionCounters& c) {
             // The counts are set in the reverse of the report order: companies, antispyware,
             // antivirus, firewall. The expected lines still run firewall, antivirus, antispyware,
             // companies, so the order comes from the writer and not from the counting.
             c.company[16] = 2;
             c.antispyware[9] = 1;
             c.antivirus[6] = 4;
             c.firewall[0] = 1;
         },
         {{L"firewall process from ZoneAlarm detected", C::Red},
          {L"antivirus process from Kaspersky Lab detected", C::Orange},
          {L"antispy process from SpywareGuard detected", C::Orange},
          {L"2 processes from Tall Emu (Online Armor) detected", C::Black}}},
        {"service counts are not process findings",
         [](RecognitionCounters& c) { c.serviceFragment[0] = 1; c.serviceVendor[2] = 1; },
         {{L"No known processes detected", C::Black}}},
    };
    for (const auto& c : cases) {
        // Fresh counters for each case, so no count from one case carries into the next.
        RecognitionCounters counters(BuiltIn());
        c.count(counters);
        // All cases share this one assertion, so the streamed label is what tells a failure apart.
        EXPECT_EQ(Summarise(counters, WriteProcessSummary), c.expected) << c.what;
    }
}

// Every service line is red and shows its count with "Service(s)". A fragment match adds the
// fragment in parentheses; a vendor match does not. With nothing counted, this writer writes no
// line at all, unlike the process summary.
TEST(WriteServiceSummary, WritesFragmentLinesThenVendorLinesInRed)
{
    const std::vector<SummaryCase> cases = {
        {"nothing found writes nothing", [](RecognitionCounters&) {}, {}},
        {"process findings are not service lines", [](RecognitionCounters& c) { c.firewall[0] = 1; }, {}},
        {"a fragment match names the fragment",
         [](RecognitionCounters& c) { c.serviceFragment[2] = 2; },
         {{L"2 Service(s) from Avira (AntiVir) detected", C::Red}}},
        {"a vendor match has no parentheses",
         [](RecognitionCounters& c) { c.serviceVendor[2] = 1; },
         {{L"1 Service(s) from Avira detected", C::Red}}},
        {"every fragment line comes before every vendor line",
         [](RecognitionCounters& c) {
             // The vendor is counted first and the fragments in falling index. The output still
             // puts fragment row 3 before row 8, and both before the vendor line.
             c.serviceVendor[0] = 5;
             c.serviceFragment[8] = 1;
             c.serviceFragment[3] = 12;
         },
         {{L"12 Service(s) from Norton/Symantec (Norton) detected", C::Red},
          {L"1 Service(s) from Avira (avipbb) detected", C::Red},
          {L"5 Service(s) from Trend Micro detected", C::Red}}},
    };
    for (const auto& c : cases) {
        RecognitionCounters counters(BuiltIn());
        c.count(counters);
        EXPECT_EQ(Summarise(counters, WriteServiceSummary), c.expected) << c.what;
    }
}

// Both writers append after text already in the view. The service line follows it, and the process
// summary still writes its "no known processes" line, because a service count is not a process
// finding.
TEST(DetectionSummary, ServiceLinesCanBeFollowedByNoKnownProcesses)
{
    RecognitionCounters counters(BuiltIn());
    counters.serviceFragment[1] = 1;
    CMemoryReportView view;
    view.AppendReportText(L"Windows Firewall is off\r\n", C::Green);
    WriteServiceSummary(view, counters, BuiltIn());
    WriteProcessSummary(view, counters, BuiltIn());
    // The whole buffer is compared, so each line must end in CR LF and nothing may be written
    // between the two summaries.
    EXPECT_EQ(view.Text(),
              L"Windows Firewall is off\r\n"
              L"1 Service(s) from ZoneAlarm (TrueVector) detected\r\n"
              L"No known processes detected\r\n");
}


// Rows appended after the given ones report after them in the same formats: within
// each kind for processes and companies, after both given columns for services.
TEST(DetectionSummary, AppendedRowsFollowTheGivenOnesOfTheirKind)
{
    // Starts from the given rows only and appends rows of four kinds. The indexes below rely on
    // appended rows landing right after the given ones: firewall 32, antivirus 12, company 17 and
    // 18, and service 9.
    CSignatureTables tables = CSignatureTables::GivenOnly();
    tables.Append(SignatureTable::Firewall, {L"opensnitchd", L"OpenSnitch", MatchKind::WholeName});
    tables.Append(SignatureTable::Antivirus, {L"clamd", L"ClamAV", MatchKind::WholeName});
    tables.Append(SignatureTable::Company, {L"ClamAV Team", L"ClamAV"});
    // An empty alias gives a company line without parentheses, as the last expected process line
    // shows.
    tables.Append(SignatureTable::Company, {L"Wazuh", L""});
    tables.Append(SignatureTable::Service, {L"clamav-daemon", L"ClamAV", MatchKind::WholeName});
    RecognitionCounters counters(tables);
    // Each kind gets one given row and one appended row, set in mixed order, so only the writer
    // can put them in table order.
    counters.firewall[32] = 1;
    counters.firewall[0] = 1;
    counters.antivirus[12] = 2;
    counters.antispyware[3] = 1;
    counters.company[17] = 2;
    counters.company[18] = 1;
    counters.company[4] = 1;
    counters.serviceFragment[9] = 1;
    counters.serviceVendor[2] = 1;
    counters.serviceFragment[0] = 1;

    // Given fragment row 0 comes first, then given vendor row 2, then appended service row 9. The
    // appended service row reports in the fragment format but after both given columns, not among
    // the given fragments.
    EXPECT_EQ(Summarise(counters, WriteServiceSummary, tables),
              (std::vector<ViewLine>{{L"1 Service(s) from Trend Micro (OfficeScanNT) detected", C::Red},
                                     {L"1 Service(s) from Avira detected", C::Red},
                                     {L"1 Service(s) from ClamAV (clamav-daemon) detected", C::Red}}));
    // Within firewall, the given row 0 precedes appended row 32. Given company row 4 precedes
    // appended rows 17 and 18, and each company line keeps its alias rule.
    EXPECT_EQ(Summarise(counters, WriteProcessSummary, tables),
              (std::vector<ViewLine>{{L"firewall process from ZoneAlarm detected", C::Red},
                                     {L"firewall process from OpenSnitch detected", C::Red},
                                     {L"antivirus process from ClamAV detected", C::Orange},
                                     {L"antispy process from Microsoft Windows Defender detected", C::Orange},
                                     {L"1 processes from McAfee detected", C::Black},
                                     {L"2 processes from ClamAV Team (ClamAV) detected", C::Black},
                                     {L"1 processes from Wazuh detected", C::Black}}));
}

}  // namespace
