// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/win32/RichEditReportView.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cwchar>
#include <iterator>

namespace {

// Characters that the control would take for a break or an end of the text become
// U+FFFD, so that the control's paragraphs stay the report's lines.
wchar_t ControlCharacter(wchar_t c)
{
    switch (c) {
    case L'\0':
    case L'\v':
    case L'\f':
    case L'\x2028':
    case L'\x2029':
        return L'\xFFFD';
    default:
        return c;
    }
}

LRESULT Send(HWND control, UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::SendMessageW(control, message, wParam, lParam);
}

void SelectInControl(HWND control, int start, int end)
{
    CHARRANGE range{start, end};
    Send(control, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
}

void AppendNumber(std::string& out, long value)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof(digits), value).ptr;
    out.append(digits, end);
}

// Hands the control a stream's bytes in the pieces it asks for.
struct StreamSource {
    const std::string* bytes;
    std::size_t offset;
};

DWORD CALLBACK ReadStream(DWORD_PTR cookie, LPBYTE buffer, LONG wanted, LONG* given)
{
    auto* source = reinterpret_cast<StreamSource*>(cookie);
    const std::size_t left = source->bytes->size() - source->offset;
    const std::size_t size = std::min(left, static_cast<std::size_t>(std::max<LONG>(wanted, 0)));
    std::copy_n(source->bytes->data() + source->offset, size, buffer);
    source->offset += size;
    *given = static_cast<LONG>(size);
    return 0;
}

}  // namespace

void CRichEditReportView::CRtfWriter::Clear()
{
    m_body.clear();
    m_colours.clear();
    m_current = -1;
}

// Printable ASCII goes as it is, but for RTF's own three; everything else by its
// UTF-16 unit (\uN, N signed 16-bit), with "?" for a reader that cannot take it, so
// the text does not depend on any code page.
void CRichEditReportView::CRtfWriter::Character(wchar_t c)
{
    if (c >= 0x20 && c < 0x7F) {
        if (c == L'\\' || c == L'{' || c == L'}') {
            m_body.push_back('\\');
        }
        m_body.push_back(static_cast<char>(c));
    } else if (c == L'\t') {
        m_body.append("\\tab ");
    } else {
        m_body.append("\\u");
        AppendNumber(m_body, static_cast<std::int16_t>(static_cast<std::uint16_t>(c)));
        m_body.push_back('?');
    }
}

void CRichEditReportView::CRtfWriter::Colour(ReportColor colour)
{
    if (m_current >= 0 && m_colours[static_cast<std::size_t>(m_current)] == colour) {
        return;
    }
    const auto found = std::find(m_colours.begin(), m_colours.end(), colour);
    m_current = static_cast<int>(found - m_colours.begin());
    if (found == m_colours.end()) {
        m_colours.push_back(colour);
    }
    m_body.append("\\cf");
    AppendNumber(m_body, m_current + 1);  // \cf0 is the automatic colour
    m_body.push_back(' ');
}

std::string CRichEditReportView::CRtfWriter::Document() const
{
    std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fmodern\\fprq0 Courier New;}}{\\colortbl;";
    for (const ReportColor colour : m_colours) {
        const auto value = static_cast<std::uint32_t>(colour);
        rtf.append("\\red");
        AppendNumber(rtf, value & 0xFF);
        rtf.append("\\green");
        AppendNumber(rtf, (value >> 8) & 0xFF);
        rtf.append("\\blue");
        AppendNumber(rtf, (value >> 16) & 0xFF);
        rtf.push_back(';');
    }
    rtf.append("}\\uc1\\plain\\f0\\fs16 ");
    rtf.reserve(rtf.size() + m_body.size() + 1);
    rtf.append(m_body);
    rtf.push_back('}');
    return rtf;
}

CRichEditReportView::CRichEditReportView(HWND control) : m_control(control)
{
    Prepare();
}

void CRichEditReportView::Prepare()
{
    // The control's default limit (64K characters) would cut a long report short.
    Send(m_control, EM_EXLIMITTEXT, 0, 0x7FFFFFFE);
    // The report is replaced, never edited: an undo record of every fill would only
    // cost time and memory.
    Send(m_control, EM_SETUNDOLIMIT, 0, 0);
}

// Wine's control takes time that grows faster than the square of the paragraphs to
// delete a long text (minutes for 10,000 lines); a new control of the same class,
// styles, id, place, font and tab order, in place of the old one, is empty at once.
// The control takes a scroll bar out of its style while it has nothing to scroll, so
// the report view's two are given back.
void CRichEditReportView::Recreate()
{
    HWND old = m_control;
    HWND parent = ::GetParent(old);
    RECT rect = {};
    ::GetWindowRect(old, &rect);
    ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
    wchar_t className[64] = {};
    ::GetClassNameW(old, className, static_cast<int>(std::size(className)));
    const auto style = static_cast<DWORD>(::GetWindowLongPtrW(old, GWL_STYLE)) | WS_VSCROLL | WS_HSCROLL;
    HWND control = ::CreateWindowExW(static_cast<DWORD>(::GetWindowLongPtrW(old, GWL_EXSTYLE)), className, L"", style,
                                     rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, parent,
                                     reinterpret_cast<HMENU>(::GetWindowLongPtrW(old, GWLP_ID)),
                                     reinterpret_cast<HINSTANCE>(::GetWindowLongPtrW(old, GWLP_HINSTANCE)), nullptr);
    if (control == nullptr) {
        Send(old, EM_SETSEL, 0, -1);
        Send(old, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L""));
        return;
    }
    ::SetWindowPos(control, old, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // The dialog's font, which the dialog manager gave the old control (the control
    // itself does not tell it).
    if (const LRESULT font = Send(parent, WM_GETFONT, 0, 0)) {
        Send(control, WM_SETFONT, static_cast<WPARAM>(font), FALSE);
    }
    const bool focused = ::GetFocus() == old;
    m_control = control;
    Prepare();
    if (m_updates > 0) {
        Send(m_control, WM_SETREDRAW, FALSE, 0);
    }
    if (focused) {
        ::SetFocus(m_control);
    }
    ::DestroyWindow(old);
}

CHARFORMATW CRichEditReportView::ReportCharFormat(ReportColor colour)
{
    CHARFORMATW format = {};
    format.cbSize = sizeof(format);
    format.dwMask = CFM_SIZE | CFM_FACE | CFM_COLOR;
    format.dwEffects = 0;  // an explicit colour, never the automatic one
    format.yHeight = 160;  // twips: 8 points
    format.crTextColor = static_cast<COLORREF>(colour);
    format.bPitchAndFamily = FF_MODERN | DEFAULT_PITCH;
    std::wcsncpy(format.szFaceName, L"Courier New", LF_FACESIZE - 1);
    return format;
}

void CRichEditReportView::ClearReport()
{
    m_pending.Clear();
    m_pendingLength = 0;
    m_pendingLines = 0;
    if (m_lines.LineCount() > kLinesDeletedInPlace && (::GetWindowLongPtrW(m_control, GWL_STYLE) & WS_CHILD) != 0) {
        Recreate();
    } else {
        Send(m_control, EM_SETSEL, 0, -1);
        Send(m_control, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L""));
    }
    m_lines.Clear();
    m_text.clear();
    m_runs.clear();
    m_controlStarts.assign(1, 0);
    m_selStart = m_selEnd = 0;
    m_controlLength = 0;
}

void CRichEditReportView::AppendReportText(std::wstring_view text, ReportColor colour)
{
    if (text.empty()) {
        return;
    }
    if (m_runs.empty() || m_runs.back().colour != colour) {
        m_runs.push_back({static_cast<int>(m_text.size()), colour});
    }
    m_text.append(text);
    m_pending.Colour(colour);
    int added = 0;
    m_lines.Append(
        text, colour,
        [&](wchar_t c) {
            m_pending.Character(ControlCharacter(c));
            ++added;
        },
        [&] {
            m_pending.ParagraphMark();
            ++added;
            ++m_pendingLines;
            m_controlStarts.push_back(m_controlLength + added);
        });
    m_controlLength += added;
    m_pendingLength += added;
    m_selStart = m_selEnd = m_lines.Length();
    if (m_updates == 0 || m_pendingLines >= kLinesPerStream) {
        Flush();
    }
}

// The stream goes in at the end of the control's text, in place of an empty
// selection: read into the whole control instead, it would lose its last paragraph
// mark.
void CRichEditReportView::Flush()
{
    if (m_pendingLength == 0) {
        m_pending.Clear();  // at most a change of colour
        m_pendingLines = 0;
        return;
    }
    const std::string rtf = m_pending.Document();
    m_pending.Clear();
    const int end = m_controlLength - m_pendingLength;
    m_pendingLength = 0;
    m_pendingLines = 0;
    SelectInControl(m_control, end, end);
    StreamSource source{&rtf, 0};
    EDITSTREAM stream = {};
    stream.dwCookie = reinterpret_cast<DWORD_PTR>(&source);
    stream.pfnCallback = &ReadStream;
    Send(m_control, EM_STREAMIN, SF_RTF | SFF_SELECTION, reinterpret_cast<LPARAM>(&stream));
}

void CRichEditReportView::BeginUpdate()
{
    if (m_updates++ == 0) {
        Send(m_control, WM_SETREDRAW, FALSE, 0);
    }
}

void CRichEditReportView::EndUpdate()
{
    if (m_updates == 0 || --m_updates > 0) {
        return;
    }
    Flush();
    ShowSelection();
    Send(m_control, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(m_control, nullptr, TRUE);
    Send(m_control, EM_SCROLLCARET, 0, 0);
}

int CRichEditReportView::GetTextLength() const
{
    return m_lines.Length();
}

int CRichEditReportView::GetLineCount() const
{
    return m_lines.LineCount();
}

int CRichEditReportView::LineIndex(int line) const
{
    return m_lines.LineStart(line);
}

int CRichEditReportView::LineLength(int index) const
{
    return m_lines.LineLengthAt(index);
}

int CRichEditReportView::ControlPosition(int index) const
{
    index = std::clamp(index, 0, m_lines.Length());
    const int line = m_lines.LineOf(index);
    const auto l = static_cast<std::size_t>(line);
    return m_controlStarts[l] + std::min(index, m_lines.LineEnd(line)) - m_lines.LineStart(line);
}

std::wstring CRichEditReportView::GetLine(int line) const
{
    const int start = m_lines.LineStart(line);
    if (start < 0) {
        return {};
    }
    return m_text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(m_lines.LineEnd(line) - start));
}

void CRichEditReportView::SetSel(int start, int end)
{
    if (end < 0) {
        end = m_lines.Length();
    }
    start = std::clamp(start, 0, m_lines.Length());
    end = std::clamp(end, 0, m_lines.Length());
    m_selStart = std::min(start, end);
    m_selEnd = std::max(start, end);
    if (m_updates == 0) {
        ShowSelection();
    }
}

// A selection that ends inside a CR LF takes the whole paragraph mark.
void CRichEditReportView::ShowSelection()
{
    Flush();
    const int start = ControlPosition(m_selStart);
    int end = ControlPosition(m_selEnd);
    if (m_selEnd > m_lines.LineEnd(m_lines.LineOf(m_selEnd))) {
        end += 1;
    }
    SelectInControl(m_control, start, end);
}

// The colour of the selection's first character, or of the last one at the end.
ReportColor CRichEditReportView::GetSelectionColor() const
{
    if (m_runs.empty()) {
        return ReportColor::Black;
    }
    const int at = std::min(m_selStart, m_lines.Length() - 1);
    const auto next = std::upper_bound(m_runs.begin(), m_runs.end(), at,
                                       [](int index, const ColourRun& run) { return index < run.start; });
    return std::prev(next)->colour;
}

// What the control's own copy gives, made from the view's text: the plain text with
// CR LF breaks, and the rich text the view streams in. Wine's control took 80 s to
// copy 20,000 lines itself.
bool CRichEditReportView::Copy()
{
    if (m_selStart == m_selEnd) {
        return false;
    }
    ShowSelection();
    std::wstring text;
    CRtfWriter rtf;
    auto run = std::prev(std::upper_bound(m_runs.begin(), m_runs.end(), m_selStart,
                                          [](int index, const ColourRun& r) { return index < r.start; }));
    const auto colourAt = [&](int index) {
        while (std::next(run) != m_runs.end() && std::next(run)->start <= index) {
            ++run;
        }
        return run->colour;
    };
    for (int line = m_lines.LineOf(m_selStart), at = m_selStart; at < m_selEnd;) {
        const int end = m_lines.LineEnd(line);
        for (; at < std::min(end, m_selEnd); ++at) {
            const wchar_t c = ControlCharacter(m_text[static_cast<std::size_t>(at)]);
            text.push_back(c);
            rtf.Colour(colourAt(at));
            rtf.Character(c);
        }
        if (m_selEnd > end) {  // the break, which the control holds as one mark
            text.append(L"\r\n");
            rtf.Colour(colourAt(end));
            rtf.ParagraphMark();
        }
        if (++line >= m_lines.LineCount()) {
            break;
        }
        at = m_lines.LineStart(line);
    }
    return PlaceOnClipboard(text, rtf.Document());
}

bool CRichEditReportView::PlaceOnClipboard(const std::wstring& text, const std::string& rtf) const
{
    if (::OpenClipboard(m_control) == FALSE) {
        return false;
    }
    ::EmptyClipboard();
    const auto place = [](UINT format, const void* data, std::size_t size) {
        HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, size);
        void* bytes = block != nullptr ? ::GlobalLock(block) : nullptr;
        if (bytes == nullptr) {
            if (block != nullptr) {
                ::GlobalFree(block);
            }
            return false;
        }
        std::memcpy(bytes, data, size);
        ::GlobalUnlock(block);
        if (::SetClipboardData(format, block) == nullptr) {
            ::GlobalFree(block);
            return false;
        }
        return true;
    };
    const bool placed = place(CF_UNICODETEXT, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    place(::RegisterClipboardFormatW(L"Rich Text Format"), rtf.c_str(), rtf.size() + 1);
    ::CloseClipboard();
    return placed;
}
