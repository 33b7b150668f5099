// SPDX-License-Identifier: GPL-2.0-or-later
// Append sequences that every report view must read back as the memory view does,
// and the comparison of every read-back call, at every position and line and just
// outside them. The toolkits' view tests share them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/ReportView.h"
#include "tests/report/ViewLines.h"

struct ViewAppend {
    std::wstring text;
    ReportColor colour;
};

inline const std::vector<std::vector<ViewAppend>>& ViewCases()
{
    using C = ReportColor;
    static const std::vector<std::vector<ViewAppend>> cases = {
        {},
        {{L"Windows Firewall is on\r\n", C::Red},
         {L"C:\\a.exe\r\n-- x.dll\r\n-- yy.dll\r\n", C::Orange},
         {L"\r\n", C::Blue},
         {L"z\r\n", C::DarkYellow}},
        {{L"abc", C::Red}, {L"def\r\nnext\r\n", C::Blue}},
        {{L"a\r\nb", C::Green}},
        {{L"a\nb\rc", C::Green}},
        {{L"a\r\r\nb", C::Green}},
        {{L"ab\r", C::Red}, {L"\ncd", C::Blue}},  // one break split across appends, two colours
        {{L"ab\r", C::Red}, {L"\n", C::Red}, {L"\n", C::Green}},
        {{L"ab\r", C::Green}, {L"cd", C::Green}},
        {{L"\r\n\r\n", C::Black}},
        {{L"", C::Red}, {L"x", C::Blue}, {L"", C::Green}},
        {{L"\n\r", C::Orange}, {L"\r\n", C::Green}},
        // Characters beyond 16 bits count as one position, as in the report.
        {{L"caf\u00e9 \U0001F600 end\r\n", C::Red}, {L"\U0001F600\U0001F600\r\n", C::Green}},
    };
    return cases;
}

template <typename View>
void ApplyAppends(View& view, const std::vector<ViewAppend>& appends)
{
    for (const auto& append : appends) {
        view.AppendReportText(append.text, append.colour);
    }
}

inline void ExpectSameReadBack(ReportView& expected, ReportView& actual, const std::string& label)
{
    ASSERT_EQ(actual.GetTextLength(), expected.GetTextLength()) << label;
    ASSERT_EQ(actual.GetLineCount(), expected.GetLineCount()) << label;
    for (int line = -1; line <= expected.GetLineCount(); ++line) {
        EXPECT_EQ(actual.LineIndex(line), expected.LineIndex(line)) << label << " line " << line;
        EXPECT_EQ(actual.GetLine(line), expected.GetLine(line)) << label << " line " << line;
    }
    for (int index = -1; index <= expected.GetTextLength() + 1; ++index) {
        EXPECT_EQ(actual.LineLength(index), expected.LineLength(index)) << label << " index " << index;
        expected.SetSel(index, index);
        actual.SetSel(index, index);
        EXPECT_EQ(actual.GetSelectionColor(), expected.GetSelectionColor()) << label << " index " << index;
        expected.SetSel(index, -1);
        actual.SetSel(index, -1);
        EXPECT_EQ(actual.GetSelectionColor(), expected.GetSelectionColor()) << label << " from " << index;
    }
    EXPECT_EQ(ReadViewLines(actual), ReadViewLines(expected)) << label;
}
