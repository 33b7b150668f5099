// SPDX-License-Identifier: GPL-2.0-or-later
#include "report/MemoryReportView.h"

#include <algorithm>

#include "text/CodePage.h"

CMemoryReportView::CMemoryReportView(IClipboard* clipboard, const sys::CodePage& codePage)
    : m_clipboard(clipboard), m_codePage(codePage)
{
}

void CMemoryReportView::ClearReport()
{
    m_text.clear();
    // One start at 0 even for an empty text, so the view always has at least one line.
    m_lineStarts.assign(1, 0);
    m_runs.clear();
    m_selStart = m_selEnd = 0;
}

void CMemoryReportView::AppendReportText(std::wstring_view text, ReportColor colour)
{
    // An empty part returns before any run is added, so every run begins at a character that
    // exists.
    if (text.empty()) {
        return;
    }
    const int base = GetTextLength();
    // A run is added only when the colour changes: Black "ab", Black "cd", then Red "ef" give runs
    // {0, Black} and {4, Red}.
    if (m_runs.empty() || m_runs.back().colour != colour) {
        m_runs.push_back({base, colour});
    }
    std::size_t i = 0;
    // A CR that ended the previous append and the LF that begins this one are one
    // break: the line that the CR started begins after the LF instead.
    if (!m_text.empty() && m_text.back() == L'\r' && text.front() == L'\n') {
        // For "a\r" then "\nb", the start 2 pushed for the CR becomes 3, and i starts at 1 so that
        // LF is not counted a second time.
        m_lineStarts.back() = base + 1;
        i = 1;
    }
    m_text.append(text);
    for (; i < text.size(); ++i) {
        // CR LF is one break and its line starts after the LF; a lone CR or LF also ends a line.
        // "a\r\nb" gives starts 0 and 3.
        if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') {
            ++i;
        } else if (text[i] != L'\r' && text[i] != L'\n') {
            continue;
        }
        m_lineStarts.push_back(base + static_cast<int>(i) + 1);
    }
    // Each append leaves an empty selection at the end of the text.
    m_selStart = m_selEnd = GetTextLength();
}

int CMemoryReportView::GetTextLength() const
{
    return static_cast<int>(m_text.size());
}

int CMemoryReportView::GetLineCount() const
{
    return static_cast<int>(m_lineStarts.size());
}

int CMemoryReportView::LineIndex(int line) const
{
    if (line < 0 || line >= GetLineCount()) {
        return -1;
    }
    return m_lineStarts[static_cast<std::size_t>(line)];
}

int CMemoryReportView::LineOf(int index) const
{
    const auto next = std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), index);
    return static_cast<int>(next - m_lineStarts.begin()) - 1;
}

// The index just past a line's last character, before its break.
int CMemoryReportView::LineEnd(int line) const
{
    const auto l = static_cast<std::size_t>(line);
    // The last line has no break after it and ends with the text.
    if (l + 1 >= m_lineStarts.size()) {
        return GetTextLength();
    }
    const int start = m_lineStarts[l];
    const int next = m_lineStarts[l + 1];
    const auto at = [this](int i) { return m_text[static_cast<std::size_t>(i)]; };
    // A line of one lone break has next - 2 before its start, so it is never taken for CR LF:
    // start 5 and next 6 give end 5 and length 0.
    const bool crlf = next - 2 >= start && at(next - 2) == L'\r' && at(next - 1) == L'\n';
    return next - (crlf ? 2 : 1);
}

// Takes a character index, not a line number; an index outside the text gives 0.
int CMemoryReportView::LineLength(int index) const
{
    if (index < 0 || index > GetTextLength()) {
        return 0;
    }
    const int line = LineOf(index);
    return LineEnd(line) - m_lineStarts[static_cast<std::size_t>(line)];
}

std::wstring CMemoryReportView::GetLine(int line) const
{
    const int start = LineIndex(line);
    if (start < 0) {
        return {};
    }
    return m_text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(LineEnd(line) - start));
}

void CMemoryReportView::SetSel(int start, int end)
{
    const int length = GetTextLength();
    // A negative end selects up to the end of the text.
    if (end < 0) {
        end = length;
    }
    start = std::clamp(start, 0, length);
    end = std::clamp(end, 0, length);
    m_selStart = std::min(start, end);
    m_selEnd = std::max(start, end);
}

ReportColor CMemoryReportView::GetSelectionColor() const
{
    if (m_runs.empty()) {
        return ReportColor::Black;
    }
    // A caret at the end takes the last character's colour; the run before the first that starts
    // past at holds it. Runs are non-empty only when the text is, and the first starts at 0.
    const int at = std::min(m_selStart, GetTextLength() - 1);
    const auto next = std::upper_bound(m_runs.begin(), m_runs.end(), at,
                                       [](int index, const ColorRun& run) { return index < run.start; });
    return std::prev(next)->colour;
}

bool CMemoryReportView::Copy()
{
    // Without a clipboard or with an empty selection, nothing is placed and the result is false.
    if (m_clipboard == nullptr || m_selStart == m_selEnd) {
        return false;
    }
    const auto selected = std::wstring_view(m_text).substr(static_cast<std::size_t>(m_selStart),
                                                             static_cast<std::size_t>(m_selEnd - m_selStart));
    return m_clipboard->PlaceText(m_codePage.FromWide(selected));
}
