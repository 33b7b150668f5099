// SPDX-License-Identifier: GPL-2.0-or-later
#include "report/ReportLineTable.h"

#include <algorithm>

void CReportLineTable::Clear()
{
    // A cleared table holds one empty line that starts at 0, the same as a new one, so LineCount
    // is never below 1.
    m_lineStarts.assign(1, 0);
    m_breaks.clear();
    m_splitLineFeeds.clear();
    m_length = 0;
    m_endsWithCr = false;
    m_lastColour = ReportColor::Black;
}

// Merges a CR that ended the previous append with an LF that opens this one. The last break
// becomes CR LF, the last line's start moves past the LF, and the LF is removed from text so
// Append never sees it. Example: "a\r" gives starts {0,2} with a Cr break, then "\nb" makes the
// break CrLf, the starts {0,3} and the length 4.
void CReportLineTable::JoinSplitBreak(std::wstring_view& text, ReportColor colour)
{
    if (!m_endsWithCr || text.empty() || text.front() != L'\n') {
        return;
    }
    m_breaks.back() = kCrLf;
    m_lineStarts.back() += 1;
    // The LF's colour is kept, keyed by its position, only when it differs from the colour of the
    // append that held the CR.
    if (colour != m_lastColour) {
        m_splitLineFeeds[m_length] = colour;
    }
    m_length += 1;
    text.remove_prefix(1);
}

int CReportLineTable::LineStart(int line) const
{
    if (line < 0 || line >= LineCount()) {
        return -1;
    }
    return m_lineStarts[static_cast<std::size_t>(line)];
}

int CReportLineTable::LineOf(int index) const
{
    const auto next = std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), index);
    return static_cast<int>(next - m_lineStarts.begin()) - 1;
}

int CReportLineTable::LineEnd(int line) const
{
    const auto l = static_cast<std::size_t>(line);
    if (l + 1 >= m_lineStarts.size()) {
        return m_length;
    }
    return m_lineStarts[l + 1] - (m_breaks[l] == kCrLf ? 2 : 1);
}

int CReportLineTable::LineLengthAt(int index) const
{
    // index == m_length is allowed, so the end of the text names the last line.
    if (index < 0 || index > m_length) {
        return 0;
    }
    const int line = LineOf(index);
    return LineEnd(line) - m_lineStarts[static_cast<std::size_t>(line)];
}

std::wstring_view CReportLineTable::BreakAfter(int line) const
{
    if (line < 0 || static_cast<std::size_t>(line) >= m_breaks.size()) {
        return {};
    }
    const std::uint8_t kind = m_breaks[static_cast<std::size_t>(line)];
    // m_breaks has one entry fewer than there are lines, so the range check above returns empty
    // for the last line.
    return kind == kCrLf ? L"\r\n" : kind == kCr ? L"\r" : L"\n";
}

std::optional<ReportColor> CReportLineTable::SplitLineFeedColour(int index) const
{
    const auto split = m_splitLineFeeds.find(index);
    if (split == m_splitLineFeeds.end()) {
        return std::nullopt;
    }
    return split->second;
}
