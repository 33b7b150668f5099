// SPDX-License-Identifier: GPL-2.0-or-later
#include "report/MemoryReportView.h"

#include <gtest/gtest.h>

#include "platform/System.h"
#include "text/CodePage.h"
#include "report/MemoryClipboard.h"
#include "tests/report/ViewLines.h"

namespace {

using C = ReportColor;

// An empty view still has one line, the empty last line, starting at 0 with length 0; with no
// character to take a colour from, the selection colour is Black.
TEST(MemoryReportView, EmptyViewHasOneEmptyLine)
{
    CMemoryReportView view;
    view.ClearReport();  // clearing an empty view leaves it empty
    EXPECT_EQ(view.GetTextLength(), 0);
    EXPECT_EQ(view.GetLineCount(), 1);
    EXPECT_EQ(view.LineIndex(0), 0);
    EXPECT_EQ(view.LineLength(0), 0);
    EXPECT_EQ(view.GetLine(0), L"");
    EXPECT_EQ(view.GetSelectionColor(), C::Black);
}

TEST(MemoryReportView, ReadsBackLinesIndicesLengthsAndColours)
{
    CMemoryReportView view;
    view.AppendReportText(L"Windows Firewall is on\r\n", C::Red);
    // A block of three lines in one colour.
    view.AppendReportText(L"C:\\a.exe\r\n-- x.dll\r\n-- yy.dll\r\n", C::Orange);
    view.AppendReportText(L"\r\n", C::Blue);
    view.AppendReportText(L"z\r\n", C::DarkYellow);

    // An empty line reads back as Black whatever colour its break was appended in, as the Blue
    // "\r\n" shows; the seventh, empty line is the one after the final break.
    const std::vector<ViewLine> expected = {
        {L"Windows Firewall is on", C::Red}, {L"C:\\a.exe", C::Orange}, {L"-- x.dll", C::Orange},
        {L"-- yy.dll", C::Orange},           {L"", C::Black},           {L"z", C::DarkYellow},
        {L"", C::Black},
    };
    EXPECT_EQ(ReadViewLines(view), expected);
    EXPECT_EQ(view.GetLineCount(), 7);
    EXPECT_EQ(view.LineIndex(1), 24);
    EXPECT_EQ(view.LineIndex(2), 34);
    // There are seven lines, 0 to 6, so 7 is past the end and, like -1, gives -1.
    EXPECT_EQ(view.LineIndex(7), -1);
    EXPECT_EQ(view.LineIndex(-1), -1);
    // Any character of a line, its break included, names that line.
    EXPECT_EQ(view.LineLength(26), 8);
    EXPECT_EQ(view.LineLength(24 + 8), 8);      // the CR
    EXPECT_EQ(view.LineLength(24 + 9), 8);      // the LF
    EXPECT_EQ(view.LineLength(view.GetTextLength()), 0);  // the empty last line
    EXPECT_EQ(view.LineLength(view.GetTextLength() + 1), 0);
    EXPECT_EQ(view.GetLine(99), L"");
}

TEST(MemoryReportView, TextWithoutBreakIsContinuedByTheNextAppend)
{
    CMemoryReportView view;
    view.AppendReportText(L"abc", C::Red);
    view.AppendReportText(L"def\r\nnext\r\n", C::Blue);
    // The joined line has the colour of its first character.
    const std::vector<ViewLine> expected = {{L"abcdef", C::Red}, {L"next", C::Blue}, {L"", C::Black}};
    EXPECT_EQ(ReadViewLines(view), expected);
    // Within the joined line the colour changes where the second append began.
    view.SetSel(3, 3);
    EXPECT_EQ(view.GetSelectionColor(), C::Blue);
    view.SetSel(2, 2);
    EXPECT_EQ(view.GetSelectionColor(), C::Red);
}

TEST(MemoryReportView, LineBreaksAreCrLfOrALoneCrOrLf)
{
    struct Case {
        std::vector<std::wstring> appends;
        std::vector<std::wstring> lines;
    };
    // "a\r\r\nb" is a lone CR followed by a CR LF, so two breaks and an empty middle line. Empty
    // appends add nothing, and text without a final break leaves no empty line after it.
    const std::vector<Case> cases = {
        {{L"a\r\nb"}, {L"a", L"b"}},
        {{L"a\nb\rc"}, {L"a", L"b", L"c"}},
        {{L"a\r\r\nb"}, {L"a", L"", L"b"}},
        // A CR LF split across two appends is still one break.
        {{L"ab\r", L"\ncd"}, {L"ab", L"cd"}},
        {{L"ab\r", L"cd"}, {L"ab", L"cd"}},
        {{L"\r\n\r\n"}, {L"", L"", L""}},
        {{L"", L"x", L""}, {L"x"}},
    };
    for (const auto& c : cases) {
        CMemoryReportView view;
        for (const auto& text : c.appends) {
            view.AppendReportText(text, C::Green);
        }
        std::vector<std::wstring> lines;
        for (int i = 0; i < view.GetLineCount(); ++i) {
            lines.push_back(view.GetLine(i));
            // Taking the length at each line's start checks that the break characters are never
            // counted in a line's length.
            EXPECT_EQ(view.LineLength(view.LineIndex(i)), static_cast<int>(lines.back().size()));
        }
        EXPECT_EQ(lines, c.lines) << ::testing::PrintToString(c.appends.front());
    }
}

TEST(MemoryReportView, ClearReportEmptiesTextAndColours)
{
    CMemoryReportView view;
    view.AppendReportText(L"one\r\ntwo\r\n", C::Red);
    view.ClearReport();
    EXPECT_EQ(view.GetTextLength(), 0);
    EXPECT_EQ(view.GetLineCount(), 1);
    EXPECT_EQ(view.GetSelectionColor(), C::Black);
    view.AppendReportText(L"three\r\n", C::Green);
    const std::vector<ViewLine> expected = {{L"three", C::Green}, {L"", C::Black}};
    EXPECT_EQ(ReadViewLines(view), expected);
}

TEST(MemoryReportView, SelectionIsKeptWithinTheTextAndCaretFollowsAppends)
{
    CMemoryReportView view;
    view.AppendReportText(L"abc\r\n", C::Red);
    EXPECT_EQ(view.SelectionStart(), 5);
    EXPECT_EQ(view.SelectionEnd(), 5);
    // An end of -1 reaches the end of the text; a pair given in reverse order is put back in
    // order; and bounds outside 0..5 are clamped.
    view.SetSel(0, -1);
    EXPECT_EQ(view.SelectionStart(), 0);
    EXPECT_EQ(view.SelectionEnd(), 5);
    view.SetSel(4, 1);
    EXPECT_EQ(view.SelectionStart(), 1);
    EXPECT_EQ(view.SelectionEnd(), 4);
    view.SetSel(-3, 100);
    EXPECT_EQ(view.SelectionStart(), 0);
    EXPECT_EQ(view.SelectionEnd(), 5);
    // At the end of the text the colour is that of the last character.
    view.SetSel(5, 5);
    EXPECT_EQ(view.GetSelectionColor(), C::Red);
}

TEST(MemoryReportView, CopyPlacesTheSelectionInTheUsersCodePage)
{
    CMemoryClipboard clipboard;
    // With a Latin-1 code page, é becomes the single byte 0xE9 and Ω, which that code page lacks,
    // becomes '?'.
    CMemoryReportView view(&clipboard, sys::Latin1CodePage());
    view.AppendReportText(L"caf\u00e9\r\n\r\n\u03a9\r\n", C::Red);

    // An empty selection copies nothing, so the clipboard is never written.
    view.SetSel(2, 2);
    EXPECT_FALSE(view.Copy());  // nothing selected
    EXPECT_FALSE(clipboard.Text().has_value());

    view.SetSel(0, -1);
    ASSERT_TRUE(view.Copy());
    EXPECT_EQ(clipboard.Text(), std::string("caf\xe9\r\n\r\n?\r\n"));

    // While another holder keeps the clipboard, Copy fails, and the place count stays at the 1
    // from the copy above.
    clipboard.SetHeldByOther(true);
    view.SetSel(0, 3);
    EXPECT_FALSE(view.Copy());
    EXPECT_EQ(clipboard.PlaceCount(), 1);

    // A view built without a clipboard can select text, but Copy always returns false.
    CMemoryReportView withoutClipboard;
    withoutClipboard.AppendReportText(L"x", C::Black);
    withoutClipboard.SetSel(0, -1);
    EXPECT_FALSE(withoutClipboard.Copy());
}

TEST(MemoryReportView, ManyLinesReadBackAtTheirPlaces)
{
    CMemoryReportView view;
    const ReportColor colours[] = {C::Black, C::Red, C::Green, C::Blue, C::Orange, C::DarkYellow};
    constexpr int lines = 100000;
    for (int i = 0; i < lines; ++i) {
        view.AppendReportText(L"line " + std::to_wstring(i) + L"\r\n", colours[i % 6]);
    }
    EXPECT_EQ(view.GetLineCount(), lines + 1);
    for (int i : {0, 1, 4321, 65535, 65536, lines - 1}) {
        const int start = view.LineIndex(i);
        EXPECT_EQ(view.GetLine(i), L"line " + std::to_wstring(i));
        EXPECT_EQ(view.LineLength(start), static_cast<int>(view.GetLine(i).size()));
        view.SetSel(start, start);
        EXPECT_EQ(view.GetSelectionColor(), colours[i % 6]) << i;
    }
}

}  // namespace
