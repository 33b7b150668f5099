// SPDX-License-Identifier: GPL-2.0-or-later
#include "report/MarkedReportView.h"

#include <algorithm>

void CMarkedReportView::ClearReport()
{
    m_view.ClearReport();
    m_spans.clear();
    m_length = 0;
}

void CMarkedReportView::AppendReportText(std::wstring_view text, ReportColor colour)
{
    m_view.AppendReportText(text, colour);
    // Plain text adds no span but still advances the count, so later spans land at their real
    // positions.
    m_length += text.size();
}

void CMarkedReportView::AppendMarkedText(std::wstring_view text, ReportColor colour, OutsideSpans outside)
{
    m_view.AppendMarkedText(text, colour, outside);
    // A view's positions count every character appended, a line break's too.
    for (const OutsideSpan& span : outside) {
        // Shifts a span from this text's own positions into the whole text's: with 100 characters
        // before it, {3, 4} is kept as {103, 4}.
        m_spans.push_back({m_length + span.start, span.length});
    }
    m_length += text.size();
}

void CMarkedReportView::GetOutsideSpans(int line, std::vector<OutsideSpan>& spans) const
{
    spans.clear();
    const int index = m_view.LineIndex(line);
    if (index < 0) {
        return;
    }
    const auto start = static_cast<std::size_t>(index);
    const std::size_t end = start + static_cast<std::size_t>(m_view.LineLength(index));
    // Binary search for the first span that ends after the line starts. It relies on m_spans being
    // in order.
    auto it = std::upper_bound(m_spans.begin(), m_spans.end(), start,
                               [](std::size_t at, const OutsideSpan& span) { return at < span.start + span.length; });
    for (; it != m_spans.end() && it->start < end; ++it) {
        // Clips a span that crosses the line's ends and makes it relative to the line: a line at
        // [50, 60) and a span {45, 10} give {0, 5}.
        const std::size_t from = std::max(it->start, start);
        const std::size_t to = std::min(it->start + it->length, end);
        spans.push_back({from - start, to - from});
    }
}
