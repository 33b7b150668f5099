// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/win32/RichEditReportView.h"

#include <algorithm>
#include <cwchar>

namespace {

constexpr std::uint8_t kCr = 1;
constexpr std::uint8_t kLf = 2;
constexpr std::uint8_t kCrLf = kCr | kLf;

int BreakLength(std::uint8_t kind)
{
    return kind == kCrLf ? 2 : 1;
}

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

}  // namespace

CRichEditReportView::CRichEditReportView(HWND control) : m_control(control)
{
    // The control's default limit (64K characters) would cut a long report short.
    Send(m_control, EM_EXLIMITTEXT, 0, 0x7FFFFFFE);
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
    m_pending.clear();
    Send(m_control, EM_SETSEL, 0, -1);
    Send(m_control, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L""));
    m_lineStarts.assign(1, 0);
    m_controlStarts.assign(1, 0);
    m_breaks.clear();
    m_splitLineFeeds.clear();
    m_length = 0;
    m_endsWithCr = false;
    m_lastColour = ReportColor::Black;
    m_selStart = m_selEnd = 0;
    m_controlLength = 0;
}

void CRichEditReportView::AppendReportText(std::wstring_view text, ReportColor colour)
{
    if (text.empty()) {
        return;
    }
    // A CR that ended the previous append and the LF that begins this one are one
    // break; the control already has its paragraph mark.
    if (m_endsWithCr && text.front() == L'\n') {
        m_breaks.back() = kCrLf;
        m_lineStarts.back() += 1;
        if (colour != m_lastColour) {
            m_splitLineFeeds[m_length] = colour;
        }
        m_length += 1;
        text.remove_prefix(1);
    }
    const int base = m_length;
    const int controlBase = m_controlLength + static_cast<int>(m_pending.size());
    std::wstring inserted;
    inserted.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c != L'\r' && c != L'\n') {
            inserted.push_back(ControlCharacter(c));
            continue;
        }
        std::uint8_t kind = c == L'\r' ? kCr : kLf;
        if (c == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') {
            kind = kCrLf;
            ++i;
        }
        inserted.push_back(L'\r');  // one paragraph mark
        m_breaks.push_back(kind);
        m_lineStarts.push_back(base + static_cast<int>(i) + 1);
        m_controlStarts.push_back(controlBase + static_cast<int>(inserted.size()));
    }
    m_length = base + static_cast<int>(text.size());
    m_endsWithCr = !text.empty() && text.back() == L'\r';
    m_lastColour = colour;
    m_selStart = m_selEnd = m_length;
    if (!inserted.empty()) {
        Queue(std::move(inserted), colour);
    }
}

void CRichEditReportView::Queue(std::wstring text, ReportColor colour)
{
    if (m_updates == 0) {
        Insert(text, colour);
        return;
    }
    if (!m_pending.empty() && colour != m_pendingColour) {
        Flush();
    }
    if (m_pending.empty()) {
        m_pending = std::move(text);
        m_pendingColour = colour;
    } else {
        m_pending += text;
    }
}

// At the end of the text: the report format in the colour becomes the insertion
// point's format, and the text takes it.
void CRichEditReportView::Insert(const std::wstring& text, ReportColor colour) const
{
    SelectInControl(m_control, m_controlLength, m_controlLength);
    CHARFORMATW format = ReportCharFormat(colour);
    Send(m_control, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
    Send(m_control, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
    m_controlLength += static_cast<int>(text.size());
}

void CRichEditReportView::Flush() const
{
    if (m_pending.empty()) {
        return;
    }
    Insert(m_pending, m_pendingColour);
    m_pending.clear();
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
    Send(m_control, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(m_control, nullptr, TRUE);
    Send(m_control, EM_SCROLLCARET, 0, 0);
}

int CRichEditReportView::GetTextLength() const
{
    return m_length;
}

int CRichEditReportView::GetLineCount() const
{
    return static_cast<int>(m_lineStarts.size());
}

int CRichEditReportView::LineIndex(int line) const
{
    if (line < 0 || line >= GetLineCount()) {
        return -1;
    }
    return m_lineStarts[static_cast<std::size_t>(line)];
}

int CRichEditReportView::LineOf(int index) const
{
    const auto next = std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), index);
    return static_cast<int>(next - m_lineStarts.begin()) - 1;
}

int CRichEditReportView::LineEnd(int line) const
{
    const auto l = static_cast<std::size_t>(line);
    if (l + 1 >= m_lineStarts.size()) {
        return m_length;
    }
    return m_lineStarts[l + 1] - BreakLength(m_breaks[l]);
}

int CRichEditReportView::LineLength(int index) const
{
    if (index < 0 || index > m_length) {
        return 0;
    }
    const int line = LineOf(index);
    return LineEnd(line) - m_lineStarts[static_cast<std::size_t>(line)];
}

int CRichEditReportView::ControlPosition(int index) const
{
    index = std::clamp(index, 0, m_length);
    const int line = LineOf(index);
    const auto l = static_cast<std::size_t>(line);
    return m_controlStarts[l] + std::min(index, LineEnd(line)) - m_lineStarts[l];
}

std::wstring CRichEditReportView::GetLine(int line) const
{
    if (line < 0 || line >= GetLineCount()) {
        return {};
    }
    const int length = LineEnd(line) - m_lineStarts[static_cast<std::size_t>(line)];
    if (length == 0) {
        return {};
    }
    Flush();
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    TEXTRANGEW range = {};
    range.chrg.cpMin = m_controlStarts[static_cast<std::size_t>(line)];
    range.chrg.cpMax = range.chrg.cpMin + length;
    range.lpstrText = text.data();
    const auto copied = Send(m_control, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range));
    text.resize(static_cast<std::size_t>(std::clamp<LRESULT>(copied, 0, length)));
    return text;
}

void CRichEditReportView::SetSel(int start, int end)
{
    if (end < 0) {
        end = m_length;
    }
    start = std::clamp(start, 0, m_length);
    end = std::clamp(end, 0, m_length);
    m_selStart = std::min(start, end);
    m_selEnd = std::max(start, end);
    ShowSelection();
}

// A selection that ends inside a CR LF takes the whole paragraph mark.
void CRichEditReportView::ShowSelection() const
{
    Flush();
    const int start = ControlPosition(m_selStart);
    int end = ControlPosition(m_selEnd);
    if (m_selEnd > LineEnd(LineOf(m_selEnd))) {
        end += 1;
    }
    SelectInControl(m_control, start, end);
}

// The colour of one character, read from the control with that character selected
// (an empty selection would give the format of the character before the caret).
ReportColor CRichEditReportView::ColourAt(int index) const
{
    if (index < 0 || index >= m_length) {
        return ReportColor::Black;
    }
    if (const auto split = m_splitLineFeeds.find(index); split != m_splitLineFeeds.end()) {
        return split->second;
    }
    Flush();
    const int at = ControlPosition(index);
    SelectInControl(m_control, at, at + 1);
    CHARFORMATW format = {};
    format.cbSize = sizeof(format);
    Send(m_control, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
    ShowSelection();
    if ((format.dwEffects & CFE_AUTOCOLOR) != 0) {
        return ReportColor::Black;
    }
    return static_cast<ReportColor>(format.crTextColor & 0xFFFFFF);
}

ReportColor CRichEditReportView::GetSelectionColor() const
{
    if (m_length == 0) {
        return ReportColor::Black;
    }
    return ColourAt(std::min(m_selStart, m_length - 1));
}

// The control's own copy: its plain text with CR LF breaks, and its rich text.
bool CRichEditReportView::Copy()
{
    if (m_selStart == m_selEnd) {
        return false;
    }
    ShowSelection();
    const DWORD before = ::GetClipboardSequenceNumber();
    Send(m_control, WM_COPY, 0, 0);
    return ::GetClipboardSequenceNumber() != before;
}
