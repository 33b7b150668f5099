// SPDX-License-Identifier: GPL-2.0-or-later
// Report text cut into lines as it is written: the same lines, and the same colours,
// as a view holding the text would read back.
#include "report/ReportLineWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/MemoryReportView.h"
#include "tests/report/ViewLines.h"

namespace {

using C = ReportColor;
using Appends = std::vector<std::pair<std::wstring, ReportColor>>;

std::vector<ViewLine> Written(const Appends& appends)
{
    std::vector<ViewLine> lines;
    CReportLineWriter writer([&lines](std::wstring_view text, ReportColor colour, OutsideSpans) {
        lines.push_back({std::wstring(text), text.empty() ? C::Black : colour});
    });
    for (const auto& [text, colour] : appends) {
        writer.AppendReportText(text, colour);
    }
    writer.Finish();
    return lines;
}

// The view's lines, without the empty one after a final break.
std::vector<ViewLine> Viewed(const Appends& appends)
{
    CMemoryReportView view;
    for (const auto& [text, colour] : appends) {
        view.AppendReportText(text, colour);
    }
    std::vector<ViewLine> lines = ReadViewLines(view);
    if (!lines.empty() && lines.back().text.empty()) {
        lines.pop_back();
    }
    for (ViewLine& line : lines) {
        if (line.text.empty()) {
            line.colour = C::Black;
        }
    }
    return lines;
}

TEST(ReportLineWriter, GivesTheLinesAndColoursAViewReadsBack)
{
    const std::vector<Appends> cases = {
        {{L"one\r\ntwo\r\n", C::Red}, {L"three\r\n", C::Blue}},
        {{L"a CR LF cut between appends\r", C::Red}, {L"\nnext\r\n", C::Green}},
        {{L"lone CR\rlone LF\nend\r\n", C::Orange}},
        {{L"continued ", C::Red}, {L"in another colour\r\n", C::Blue}},
        {{L"\r\n\r\nempty lines\r\n", C::Red}},
        {{L"no break at the end", C::DarkYellow}},
        {{L"a CR at the end\r", C::Red}, {L"", C::Blue}, {L"\n", C::Blue}, {L"\n", C::Green}},
    };
    for (const Appends& appends : cases) {
        EXPECT_EQ(Written(appends), Viewed(appends)) << ::testing::PrintToString(appends.front().first);
    }
}

TEST(ReportLineWriter, ClearingDropsALineNotYetEnded)
{
    std::vector<std::wstring> lines;
    CReportLineWriter writer([&lines](std::wstring_view text, ReportColor, OutsideSpans) { lines.emplace_back(text); });
    writer.AppendReportText(L"kept\r\nhalf", C::Red);
    writer.ClearReport();
    writer.AppendReportText(L"new\r\n", C::Red);
    writer.Finish();
    EXPECT_EQ(lines, (std::vector<std::wstring>{L"kept", L"new"}));
}

// Text from outside keeps its place on its line: a stretch that goes over a break
// (which a shown report never holds) is cut there, and the next append's stretch on
// the same line is counted from the line's start.
TEST(ReportLineWriter, OutsideStretchesAreCountedFromTheirLinesStart)
{
    std::vector<std::pair<std::wstring, std::vector<OutsideSpan>>> lines;
    CReportLineWriter writer([&lines](std::wstring_view text, ReportColor, OutsideSpans outside) {
        lines.emplace_back(text, std::vector<OutsideSpan>(outside.begin(), outside.end()));
    });
    // "-- [a]\r\n-- b~c\r\n" with "[a]" and "b~c" from outside, then "x: " own and
    // "y" from outside continuing a line, and a stretch across a break.
    const std::vector<OutsideSpan> block = {{3, 3}, {11, 3}};
    writer.AppendMarkedText(L"-- [a]\r\n-- b~c\r\nx: ", C::Red, block);
    const std::vector<OutsideSpan> continued = {{0, 1}, {3, 6}};
    writer.AppendMarkedText(L"y, pq\r\nrs", C::Red, continued);
    writer.AppendReportText(L" own\r\n", C::Red);
    writer.Finish();
    using Spans = std::vector<OutsideSpan>;
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], std::make_pair(std::wstring(L"-- [a]"), Spans{{3, 3}}));
    EXPECT_EQ(lines[1], std::make_pair(std::wstring(L"-- b~c"), Spans{{3, 3}}));
    EXPECT_EQ(lines[2], std::make_pair(std::wstring(L"x: y, pq"), Spans{{3, 1}, {6, 2}}));
    EXPECT_EQ(lines[3], std::make_pair(std::wstring(L"rs own"), Spans{{0, 2}}));
}

}  // namespace
