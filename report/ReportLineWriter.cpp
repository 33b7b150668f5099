// SPDX-License-Identifier: GPL-2.0-or-later
#include "report/ReportLineWriter.h"

#include <algorithm>

// Lines already handed to m_onLine stay handed out. m_partialColour is left as it is, because it
// is set again when text next reaches an empty line.
void CReportLineWriter::ClearReport()
{
    m_partial.clear();
    m_partialSpans.clear();
    m_afterCr = false;
}

// A line is handed out even when empty, so two breaks in a row give m_onLine an empty line.
void CReportLineWriter::EndLine()
{
    m_onLine(m_partial, m_partialColour, m_partialSpans);
    m_partial.clear();
    m_partialSpans.clear();
}

void CReportLineWriter::Take(std::wstring_view text, std::size_t from, std::size_t to, OutsideSpans& outside)
{
    // base is where this piece starts in the line. Stretches are stored counted from the line's
    // start, not from text.
    const std::size_t base = m_partial.size();
    m_partial.append(text.substr(from, to - from));
    // The stretches are in order: those that end before this piece are done with.
    while (!outside.empty() && outside.front().start + outside.front().length <= from) {
        outside = outside.subspan(1);
    }
    for (const OutsideSpan& span : outside) {
        if (span.start >= to) {
            break;
        }
        // Clips the stretch to [from, to) and shifts it into the line. Example: stretch {5, 4},
        // piece 3 to 7, base 10 gives start 5, end 7, at 12 and length 2.
        const std::size_t start = std::max(span.start, from);
        const std::size_t end = std::min(span.start + span.length, to);
        if (start >= end) {
            continue;
        }
        const std::size_t at = base + start - from;
        // A stretch that continues right where the last one ended is extended, so a stretch split
        // across two Take calls for one line stays one span.
        if (!m_partialSpans.empty() && m_partialSpans.back().start + m_partialSpans.back().length == at) {
            m_partialSpans.back().length += end - start;
        } else {
            m_partialSpans.push_back({at, end - start});
        }
    }
}

void CReportLineWriter::AppendReportText(std::wstring_view text, ReportColor colour)
{
    AppendMarkedText(text, colour, {});
}

void CReportLineWriter::AppendMarkedText(std::wstring_view text, ReportColor colour, OutsideSpans outside)
{
    if (text.empty()) {
        return;
    }
    std::size_t start = 0;
    // The skip applies only when the previous append ended in a CR. That CR already ended the
    // line, so this LF must not end another.
    if (m_afterCr && text.front() == L'\n') {
        start = 1;  // the LF of a CR LF cut between two appends
    }
    m_afterCr = false;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of(L"\r\n", start);
        // The colour is set only when the line is still empty, so a line that runs over several
        // appends keeps its first append's colour.
        if (m_partial.empty()) {
            m_partialColour = colour;  // the line's first character, or its break, is this append's
        }
        if (end == std::wstring_view::npos) {
            Take(text, start, text.size(), outside);
            return;
        }
        Take(text, start, end, outside);
        EndLine();
        if (text[end] == L'\r') {
            // A CR LF inside one append is skipped as a pair. A lone CR at the very end sets
            // m_afterCr, because its LF may open the next append.
            if (end + 1 < text.size() && text[end + 1] == L'\n') {
                start = end + 2;
                continue;
            }
            if (end + 1 == text.size()) {
                m_afterCr = true;
            }
        }
        start = end + 1;
    }
}

void CReportLineWriter::Finish()
{
    // An empty partial line is not handed out, so text that ends in a break gives no extra empty
    // line here.
    if (!m_partial.empty()) {
        EndLine();
    }
    m_afterCr = false;
}
