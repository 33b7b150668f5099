// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/win32/RichEditReportView.h"

#include <algorithm>
#include <cwchar>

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
    m_lines.Clear();
    m_controlStarts.assign(1, 0);
    m_selStart = m_selEnd = 0;
    m_controlLength = 0;
}

void CRichEditReportView::AppendReportText(std::wstring_view text, ReportColor colour)
{
    if (text.empty()) {
        return;
    }
    const int controlBase = m_controlLength + static_cast<int>(m_pending.size());
    std::wstring inserted;
    inserted.reserve(text.size());
    m_lines.Append(
        text, colour, [&inserted](wchar_t c) { inserted.push_back(ControlCharacter(c)); },
        [&] {
            inserted.push_back(L'\r');  // one paragraph mark
            m_controlStarts.push_back(controlBase + static_cast<int>(inserted.size()));
        });
    m_selStart = m_selEnd = m_lines.Length();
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
    if (line < 0 || line >= GetLineCount()) {
        return {};
    }
    const int length = m_lines.LineEnd(line) - m_lines.LineStart(line);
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
        end = m_lines.Length();
    }
    start = std::clamp(start, 0, m_lines.Length());
    end = std::clamp(end, 0, m_lines.Length());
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
    if (m_selEnd > m_lines.LineEnd(m_lines.LineOf(m_selEnd))) {
        end += 1;
    }
    SelectInControl(m_control, start, end);
}

// The colour of one character, read from the control with that character selected
// (an empty selection would give the format of the character before the caret).
ReportColor CRichEditReportView::ColourAt(int index) const
{
    if (index < 0 || index >= m_lines.Length()) {
        return ReportColor::Black;
    }
    if (const auto split = m_lines.SplitLineFeedColour(index)) {
        return *split;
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
    if (m_lines.Length() == 0) {
        return ReportColor::Black;
    }
    return ColourAt(std::min(m_selStart, m_lines.Length() - 1));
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
