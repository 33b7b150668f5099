// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/win32/RichEditReportView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "report/MemoryReportView.h"
#include "tests/report/ViewCases.h"
#include "tests/report/ViewLines.h"
#include "tests/ui/win32/WindowTestSupport.h"

namespace {

using C = ReportColor;

// The control's own count of characters (a paragraph mark is one).
int ControlTextLength(HWND control)
{
    // GTL_PRECISE with GTL_NUMCHARS counts characters exactly, and 1200 is the UTF-16 code page,
    // so a break counts as one character.
    GETTEXTLENGTHEX how = {GTL_NUMCHARS | GTL_PRECISE, 1200};
    return static_cast<int>(::SendMessageW(control, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&how), 0));
}

// SCF_DEFAULT reads the control's default format rather than the selection's.
CHARFORMATW DefaultFormat(HWND control)
{
    CHARFORMATW format = {};
    format.cbSize = sizeof(format);
    ::SendMessageW(control, EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format));
    return format;
}

std::wstring ClassOf(HWND window)
{
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    return name;
}

// The character format of a range of the control: the values common to all of it.
CHARFORMATW FormatOf(HWND control, int start, int end)
{
    // Selecting the range changes the control's selection as a side effect; on return, dwMask has
    // a bit only for each attribute that is the same over the whole range.
    CHARRANGE range{start, end};
    ::SendMessageW(control, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
    CHARFORMATW format = {};
    format.cbSize = sizeof(format);
    ::SendMessageW(control, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
    return format;
}

// For every view case, text appended one call at a time and text gathered in one update must both
// read back exactly as the memory view does.
TEST(RichEditReportView, ReadsBackAsTheMemoryViewDoesAppendedOneByOneOrGathered)
{
    CTestRichEdit control;
    ASSERT_NE(control.Get(), nullptr) << "no rich-edit class";
    int n = 0;
    for (const auto& appends : ViewCases()) {
        for (const bool gathered : {false, true}) {
            const std::string label = "case " + std::to_string(n) + (gathered ? " gathered" : "");
            CMemoryReportView memory;
            // A new view on the same control for each round, cleared first so the previous round's
            // text can't carry over.
            CRichEditReportView view(control.Get());
            view.ClearReport();
            ApplyAppends(memory, appends);
            if (gathered) {
                view.BeginUpdate();
            }
            ApplyAppends(view, appends);
            if (gathered) {
                view.EndUpdate();
            }
            ExpectSameReadBack(memory, view, label);
            // Clearing and refilling leaves nothing of the old report behind.
            memory.ClearReport();
            view.ClearReport();
            // The control itself must be empty, not only the view's own count of its text.
            EXPECT_EQ(ControlTextLength(control.Get()), 0) << label;
            ExpectSameReadBack(memory, view, "cleared " + label);
            // ViewCases()[1] refills both views with the same case every round.
            ApplyAppends(memory, ViewCases()[1]);
            ApplyAppends(view, ViewCases()[1]);
            ExpectSameReadBack(memory, view, "refilled " + label);
        }
        ++n;
    }
}

TEST(RichEditReportView, WritesEveryLineInTheReportFormatOneParagraphPerLine)
{
    CTestRichEdit control;
    CRichEditReportView view(control.Get());
    view.AppendReportText(L"Windows Firewall is on\r\n", C::Red);
    view.AppendReportText(L"C:\\x.exe (Zone Labs / TrueVector)\r\n-- vsmon\r\n", C::Orange);
    view.AppendReportText(L"plain\r\n", C::Black);
    view.AppendReportText(L"services\r\n", C::DarkYellow);

    // The control agrees on the lines: one paragraph, one display line, per report line.
    ASSERT_EQ(::SendMessageW(control.Get(), EM_GETLINECOUNT, 0, 0), view.GetLineCount());
    // COLORREF keeps red in the low byte and blue in the high byte, so 0x0000FF is full red.
    const std::vector<std::pair<std::wstring, COLORREF>> expected = {
        {L"Windows Firewall is on", 0x0000FF},
        {L"C:\\x.exe (Zone Labs / TrueVector)", 0x0099FF},
        {L"-- vsmon", 0x0099FF},
        {L"plain", 0x000000},
        {L"services", 0x00C0C0},
    };
    for (int line = 0; line < static_cast<int>(expected.size()); ++line) {
        const int start = view.ControlPosition(view.LineIndex(line));
        EXPECT_EQ(::SendMessageW(control.Get(), EM_LINEINDEX, static_cast<WPARAM>(line), 0), start) << line;
        const int length = view.LineLength(view.LineIndex(line));
        EXPECT_EQ(view.GetLine(line), expected[static_cast<std::size_t>(line)].first);
        // The whole line, its paragraph mark included, in one format.
        const CHARFORMATW format = FormatOf(control.Get(), start, start + length + 1);
        // Each of these mask bits is set only when that attribute is the same over the whole line.
        EXPECT_EQ(format.dwMask & (CFM_COLOR | CFM_SIZE | CFM_FACE), CFM_COLOR | CFM_SIZE | CFM_FACE) << line;
        EXPECT_EQ(format.crTextColor, expected[static_cast<std::size_t>(line)].second) << line;
        EXPECT_EQ(format.dwEffects & CFE_AUTOCOLOR, 0u) << line;
        // yHeight is in twips, 20 to a point, so 160 is 8 points.
        EXPECT_EQ(format.yHeight, 160) << line;
        EXPECT_EQ(std::wstring(format.szFaceName), L"Courier New") << line;
    }
}

TEST(RichEditReportView, ReportFormatIsCourierNewAtEightPointsInTheColourGiven)
{
    const CHARFORMATW format = CRichEditReportView::ReportCharFormat(C::Orange);
    EXPECT_EQ(format.cbSize, sizeof(CHARFORMATW));
    EXPECT_EQ(format.dwMask, 0xE0000000u);  // size, face and colour, nothing else
    EXPECT_EQ(format.dwEffects, 0u);
    EXPECT_EQ(format.yHeight, 160);
    EXPECT_EQ(format.crTextColor, 0x0099FFu);
    // 0x30 is FF_MODERN with the default pitch.
    EXPECT_EQ(format.bPitchAndFamily, 0x30);
    EXPECT_EQ(std::wstring(format.szFaceName), L"Courier New");
}

// More text than the control's default limit of 32,767 characters must be kept, with nothing cut
// off the end.
TEST(RichEditReportView, KeepsAReportLongerThanTheControlsDefaultLimit)
{
    CTestRichEdit control;
    CRichEditReportView view(control.Get());
    const std::wstring line = std::wstring(99, L'x') + L"\r\n";
    view.BeginUpdate();
    for (int i = 0; i < 1000; ++i) {  // 101,000 characters
        view.AppendReportText(line, i % 2 == 0 ? C::Black : C::Green);
    }
    view.AppendReportText(L"last line\r\n", C::Red);
    view.EndUpdate();
    // The view counts each CR LF as two: 1000 × 101 + 11 = 101011; the control counts each break
    // as one: 1000 × 100 + 10 = 100010.
    EXPECT_EQ(view.GetTextLength(), 101011);
    EXPECT_EQ(ControlTextLength(control.Get()), 100010);
    EXPECT_EQ(view.GetLine(1000), L"last line");
    // An empty selection at the start of the last line reads that line's colour.
    view.SetSel(view.LineIndex(1000), view.LineIndex(1000));
    EXPECT_EQ(view.GetSelectionColor(), C::Red);
}

TEST(RichEditReportView, LongLinesScrollSidewaysInsteadOfWrapping)
{
    CTestRichEdit control(200, 100);
    ::ShowWindow(control.Get(), SW_SHOWNOACTIVATE);
    CRichEditReportView view(control.Get());
    view.AppendReportText(std::wstring(500, L'x') + L"\r\nshort\r\n", C::Black);
    PumpMessages(nullptr);
    // Three lines: the 500-character line kept whole, "short", and the empty line after the last
    // break.
    EXPECT_EQ(::SendMessageW(control.Get(), EM_GETLINECOUNT, 0, 0), 3);
    SCROLLINFO scroll = {};
    scroll.cbSize = sizeof(scroll);
    scroll.fMask = SIF_RANGE | SIF_PAGE;
    ASSERT_TRUE(::GetScrollInfo(control.Get(), SB_HORZ, &scroll));
    // The scroll range is wider than a page only if the long line runs past the control's right
    // edge.
    EXPECT_GT(scroll.nMax - scroll.nMin + 1, static_cast<int>(scroll.nPage));
}

TEST(RichEditReportView, GatheredAppendsReachTheControlInOneStreamWhenTheUpdateEnds)
{
    CTestRichEdit control;
    CRichEditReportView view(control.Get());
    view.BeginUpdate();
    view.AppendReportText(L"one\r\n", C::Black);
    view.AppendReportText(L"two\r\n", C::Black);
    view.AppendReportText(L"three\r\n", C::Red);
    // Still gathered, also across a change of colour; the view reads back all the same.
    EXPECT_EQ(ControlTextLength(control.Get()), 0);
    const std::vector<ViewLine> expected = {
        {L"one", C::Black}, {L"two", C::Black}, {L"three", C::Red}, {L"", C::Black}};
    EXPECT_EQ(ReadViewLines(view), expected);
    view.EndUpdate();
    // 3 + 3 + 5 characters plus one paragraph mark per line = 14.
    EXPECT_EQ(ControlTextLength(control.Get()), 14);
    EXPECT_EQ(ReadViewLines(view), expected);

    // A selection made during an update is the control's once the update ends.
    const auto controlSelection = [&] {
        CHARRANGE selected{};
        ::SendMessageW(control.Get(), EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&selected));
        return std::make_pair(static_cast<int>(selected.cpMin), static_cast<int>(selected.cpMax));
    };
    view.SetSel(5, 11);
    // View position 5 starts "two" and 11 is the 'h' of "three"; without the dropped LFs these are
    // control positions 4 and 9.
    EXPECT_EQ(controlSelection(), std::make_pair(view.ControlPosition(5), view.ControlPosition(11)));
    view.BeginUpdate();
    view.SetSel(0, 3);
    view.EndUpdate();
    // Nothing precedes position 3 but "one", so view and control positions agree.
    EXPECT_EQ(controlSelection(), std::make_pair(0, 3));
}

// The control's text as the view must stream it: a paragraph mark per break, and the
// characters it would take for a break or an end as U+FFFD.
std::wstring ExpectedControlText(const std::wstring& report)
{
    // A CR LF, a lone CR and a lone LF each become one CR, so "a\r\nb\nc" becomes "a\rb\rc"; NUL,
    // VT, FF, U+2028 and U+2029 each become U+FFFD.
    std::wstring text;
    for (std::size_t i = 0; i < report.size(); ++i) {
        const wchar_t c = report[i];
        if (c == L'\r' || c == L'\n') {
            text.push_back(L'\r');
            // Skips the LF of a CR LF pair, so the pair gives a single mark.
            i += c == L'\r' && i + 1 < report.size() && report[i + 1] == L'\n' ? 1 : 0;
        } else if (c == L'\0' || c == L'\v' || c == L'\f' || c == L'\x2028' || c == L'\x2029') {
            text.push_back(L'\xFFFD');
        } else {
            text.push_back(c);
        }
    }
    return text;
}

std::wstring ControlText(HWND control)
{
    const int length = ControlTextLength(control);
    // EM_GETTEXTRANGE writes a terminator after the range, so the buffer takes one character more
    // than the text; it returns the count copied without that terminator.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    TEXTRANGEW range = {{0, length}, text.data()};
    const LRESULT copied = ::SendMessageW(control, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range));
    text.resize(static_cast<std::size_t>(copied));
    return text;
}

TEST(RichEditReportView, ControlShowsEveryCharacterEscapedRightInItsColourAndFormat)
{
    using namespace std::string_literals;
    std::vector<std::vector<ViewAppend>> cases = ViewCases();
    // What rich text would read as its own: backslashes, braces, control words, a
    // fallback mark right after an escape, digits and blanks right after a colour.
    cases.push_back({{L"C:\\dir\\{x}\\f.dll {b} \\par \\u233? \\cf2 }{\r\n"s, C::Red},
                     {L"1 after a colour, caf\u00e9? \u0416 \U0001F600\r\n"s, C::Blue},
                     {L" tab\there\x01\x7f\r\n"s, C::DarkYellow},
                     {L"nul\0 vt\v ff\f ls\u2028 ps\u2029 end\r\n"s, C::Orange},
                     {L"last", C::Green}});
    CTestRichEdit control;
    int n = 0;
    for (const auto& appends : cases) {
        for (const bool gathered : {false, true}) {
            const std::string label = "case " + std::to_string(n) + (gathered ? " gathered" : "");
            CMemoryReportView memory;
            CRichEditReportView view(control.Get());
            view.ClearReport();
            ApplyAppends(memory, appends);
            if (gathered) {
                view.BeginUpdate();
            }
            ApplyAppends(view, appends);
            if (gathered) {
                view.EndUpdate();
            }
            // ASSERT ends the whole test at the first case whose text differs, since the
            // per-character checks below rely on matching positions.
            ASSERT_EQ(ControlText(control.Get()), ExpectedControlText(memory.Text())) << label;
            // Each character, and each break's paragraph mark, in the colour of the
            // append that wrote it (the first character of the break).
            const std::wstring& text = memory.Text();
            for (int i = 0; i < memory.GetTextLength(); ++i) {
                const auto at = static_cast<std::size_t>(i);
                // The LF of a CR LF pair has no character of its own in the control; its pair's
                // mark was checked at the CR.
                if (i > 0 && text[at] == L'\n' && text[at - 1] == L'\r') {
                    continue;
                }
                // The memory view's colour at i is the colour the control must show at the
                // matching position.
                memory.SetSel(i, i);
                const int shown = view.ControlPosition(i);
                const CHARFORMATW format = FormatOf(control.Get(), shown, shown + 1);
                EXPECT_EQ(format.crTextColor, static_cast<COLORREF>(memory.GetSelectionColor()))
                    << label << " at " << i;
                EXPECT_EQ(format.dwEffects & CFE_AUTOCOLOR, 0u) << label << " at " << i;
                EXPECT_EQ(format.yHeight, 160) << label << " at " << i;
                EXPECT_EQ(std::wstring(format.szFaceName), L"Courier New") << label << " at " << i;
            }
        }
        ++n;
    }
}

// The text of the clipboard's "Rich Text Format", read into a control of its own.
std::wstring ClipboardRichTextRead()
{
    std::string rtf;
    if (::OpenClipboard(nullptr) != FALSE) {
        if (HANDLE data = ::GetClipboardData(::RegisterClipboardFormatW(L"Rich Text Format"))) {
            if (const auto* bytes = static_cast<const char*>(::GlobalLock(data))) {
                // The global block may be larger than the string, so the text is taken up to its
                // terminator, and never past the block's size.
                rtf.assign(bytes, ::strnlen(bytes, ::GlobalSize(data)));
                ::GlobalUnlock(data);
            }
        }
        ::CloseClipboard();
    }
    CTestRichEdit reader;
    // Keeps the read position between calls of the stream callback.
    struct Source {
        const std::string* bytes;
        std::size_t offset;
    } source{&rtf, 0};
    EDITSTREAM stream = {};
    stream.dwCookie = reinterpret_cast<DWORD_PTR>(&source);
    // Gives up to `wanted` bytes per call; a call that gives 0 bytes ends the stream.
    stream.pfnCallback = [](DWORD_PTR cookie, LPBYTE buffer, LONG wanted, LONG* given) CALLBACK -> DWORD {
        auto* s = reinterpret_cast<Source*>(cookie);
        const std::size_t size = std::min(s->bytes->size() - s->offset, static_cast<std::size_t>(wanted));
        std::memcpy(buffer, s->bytes->data() + s->offset, size);
        s->offset += size;
        *given = static_cast<LONG>(size);
        return 0;
    };
    ::SendMessageW(reader.Get(), EM_STREAMIN, SF_RTF | SFF_SELECTION, reinterpret_cast<LPARAM>(&stream));
    return ControlText(reader.Get());
}

// For a spread of selections in each case, the view's Copy must put on the clipboard exactly the
// text the control's own WM_COPY puts there.
TEST(RichEditReportView, CopyGivesWhatTheControlsOwnCopyGivesForEverySelection)
{
    using namespace std::string_literals;
    std::vector<std::vector<ViewAppend>> cases = ViewCases();
    cases.push_back({{L"{\\cf1 x}\tcaf\u00e9 \u0416\r\n"s, C::Red}, {L"nul\0 ls\u2028\r\nend"s, C::Blue}});
    CTestRichEdit control;
    int n = 0;
    for (const auto& appends : cases) {
        CRichEditReportView view(control.Get());
        view.ClearReport();
        ApplyAppends(view, appends);
        const int length = view.GetTextLength();
        // About eight starts per case: with length 40 the stride is 5, so starts run 0, 5, …, 35.
        const int stride = std::max(1, length / 8);
        for (int start = 0; start < length; start += stride) {
            // The end grows by the stride while that stays within the text, then by one: from
            // start 0 of 40 characters the ends are 1, 6, …, 36, then 37, 38, 39 and 40.
            for (int end = start + 1; end <= length; end += end + stride <= length ? stride : 1) {
                const std::string label = "case " + std::to_string(n) + " " + std::to_string(start) + "-" +
                                          std::to_string(end);
                view.SetSel(start, end);
                // Emptied before each copy, so a copy that puts nothing there can't be credited
                // with the previous copy's text.
                EmptyTheClipboard();
                ::SendMessageW(control.Get(), WM_COPY, 0, 0);
                const std::optional<std::wstring> own = ClipboardWideText();
                EmptyTheClipboard();
                ASSERT_TRUE(view.Copy()) << label;
                EXPECT_EQ(ClipboardWideText(), own) << label;
                if (start == 0 && end == length) {
                    // The rich text reads back as the same text.
                    std::wstring expected;
                    for (const wchar_t c : own.value_or(L"")) {
                        if (c != L'\n') {  // a paragraph mark reads back as CR alone
                            expected.push_back(c);
                        }
                    }
                    EXPECT_EQ(ClipboardRichTextRead(), expected) << label;
                }
            }
        }
        ++n;
    }
}

// Wine's control takes minutes to delete a long text; the view then puts a new control
// in the old one's place, which must be the dialog's report control in every way.
TEST(RichEditReportView, ClearingALongReportPutsAnEmptyControlInTheOldOnesPlace)
{
    const CRichEditLibrary library;
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    // A popup STATIC window is the parent, with one button created before the control and one
    // after, so the sibling order that sets the tab order can be checked.
    HWND parent = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 500, 400, nullptr, nullptr, instance, nullptr);
    const auto button = [&](int id) {
        return ::CreateWindowExW(0, L"BUTTON", L"b", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 20, 20, parent,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    };
    HWND before = button(1);
    // The ID, styles and extended style given here are what the replacement control must carry
    // over.
    HWND control = ::CreateWindowExW(WS_EX_CLIENTEDGE, CRichEditLibrary::kClassName, L"",
                                     WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL |
                                         ES_AUTOHSCROLL | WS_VSCROLL | WS_HSCROLL,
                                     6, 8, 300, 200, parent, reinterpret_cast<HMENU>(1012), instance, nullptr);
    HWND after = button(2);
    ASSERT_NE(control, nullptr);
    // The dialog's font, as the dialog manager gives it to the dialog and its controls.
    HFONT font = static_cast<HFONT>(::GetStockObject(ANSI_FIXED_FONT));
    ::SendMessageW(parent, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    ::ShowWindow(parent, SW_SHOWNOACTIVATE);
    ::SetFocus(control);
    const auto geometry = [&](HWND window) {
        RECT rect = {};
        ::GetWindowRect(window, &rect);
        ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
        return std::vector<LONG>{rect.left, rect.top, rect.right, rect.bottom};
    };
    // Taken before the view touches the control, to compare with the replacement.
    const auto geometryBefore = geometry(control);
    const auto exStyleBefore = ::GetWindowLongPtrW(control, GWL_EXSTYLE);
    const CHARFORMATW fontBefore = DefaultFormat(control);

    CRichEditReportView view(control);
    view.BeginUpdate();
    // One line more than kLinesDeletedInPlace, so clearing takes the path that replaces the
    // control.
    for (int i = 0; i <= CRichEditReportView::kLinesDeletedInPlace; ++i) {
        view.AppendReportText(L"line\r\n", C::Green);
    }
    view.EndUpdate();
    // The clear happens inside an update, and the appends below go into the same update, which the
    // replacement control receives.
    view.BeginUpdate();
    view.ClearReport();
    HWND now = view.Control();
    EXPECT_NE(now, control);
    // The old control is destroyed, not just hidden.
    EXPECT_FALSE(::IsWindow(control));
    EXPECT_EQ(::GetParent(now), parent);
    EXPECT_EQ(::GetDlgCtrlID(now), 1012);
    EXPECT_EQ(ClassOf(now), CRichEditLibrary::kClassName);
    EXPECT_EQ(geometry(now), geometryBefore);
    EXPECT_EQ(::GetWindowLongPtrW(now, GWL_EXSTYLE), exStyleBefore);
    EXPECT_EQ(::GetWindowLongPtrW(now, GWL_STYLE) & (WS_TABSTOP | ES_MULTILINE | ES_READONLY),
              WS_TABSTOP | ES_MULTILINE | ES_READONLY);
    // GW_HWNDNEXT gives the next sibling, so the replacement sits between the two buttons as the
    // old control did.
    EXPECT_EQ(::GetWindow(before, GW_HWNDNEXT), now);  // the same place in the tab order
    EXPECT_EQ(::GetWindow(now, GW_HWNDNEXT), after);
    EXPECT_EQ(std::wstring(DefaultFormat(now).szFaceName), fontBefore.szFaceName);
    EXPECT_EQ(DefaultFormat(now).yHeight, fontBefore.yHeight);
    EXPECT_EQ(::GetFocus(), now);
    // The new control's limit is raised to at least 0x7FFFFFFE, far beyond the default.
    EXPECT_GE(::SendMessageW(now, EM_GETLIMITTEXT, 0, 0), 0x7FFFFFFE);
    EXPECT_EQ(ControlTextLength(now), 0);

    // The new control takes the next report, long lines scrolling sideways.
    view.AppendReportText(std::wstring(500, L'x') + L"\r\n", C::Red);
    view.AppendReportText(L"short\r\n", C::Blue);
    view.EndUpdate();
    PumpMessages(nullptr);
    EXPECT_NE(::GetWindowLongPtrW(now, GWL_STYLE) & WS_VISIBLE, 0);
    // Each break is a single CR in the control.
    EXPECT_EQ(ControlText(now), std::wstring(500, L'x') + L"\rshort\r");
    EXPECT_EQ(FormatOf(now, 0, 1).crTextColor, static_cast<COLORREF>(C::Red));
    SCROLLINFO scroll = {};
    scroll.cbSize = sizeof(scroll);
    scroll.fMask = SIF_RANGE | SIF_PAGE;
    ASSERT_TRUE(::GetScrollInfo(now, SB_HORZ, &scroll));
    EXPECT_GT(scroll.nMax - scroll.nMin + 1, static_cast<int>(scroll.nPage));

    // A short report is cleared in place.
    view.ClearReport();
    EXPECT_EQ(view.Control(), now);
    EXPECT_EQ(ControlTextLength(now), 0);
    ::DestroyWindow(parent);
}

TEST(RichEditReportView, CopyPutsTheSelectionOnTheClipboardInTheControlsOwnFormats)
{
    CTestRichEdit control;
    CRichEditReportView view(control.Get());
    view.AppendReportText(L"Windows Firewall is on\r\n", C::Red);
    view.AppendReportText(L"caf\u00e9 \u0416\r\n\r\nlast", C::Green);
    EmptyTheClipboard();

    // An empty selection copies nothing and returns false, leaving the emptied clipboard without
    // text.
    view.SetSel(3, 3);
    EXPECT_FALSE(view.Copy());  // nothing selected
    EXPECT_EQ(ClipboardWideText(), std::nullopt);

    // 0 to -1 selects the whole text, as the expected clipboard text shows.
    view.SetSel(0, -1);
    ASSERT_TRUE(view.Copy());
    // Every character, also one outside the ANSI code page, with CR LF breaks.
    EXPECT_EQ(ClipboardWideText(), std::wstring(L"Windows Firewall is on\r\ncaf\u00e9 \u0416\r\n\r\nlast"));
    // Rich text too, so a paste into a word processor keeps the colours.
    EXPECT_NE(::IsClipboardFormatAvailable(::RegisterClipboardFormatW(L"Rich Text Format")), FALSE);

    // "Windows " takes view positions 0 to 7, so 8 to 22 is the rest of the first line without its
    // break.
    view.SetSel(8, 22);
    ASSERT_TRUE(view.Copy());
    EXPECT_EQ(ClipboardWideText(), std::wstring(L"Firewall is on"));
}

}  // namespace
