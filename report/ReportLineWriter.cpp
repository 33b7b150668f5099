// SPDX-License-Identifier: GPL-2.0-or-later
#include "report/ReportLineWriter.h"

void CReportLineWriter::ClearReport()
{
    m_partial.clear();
    m_afterCr = false;
}

void CReportLineWriter::EndLine()
{
    m_onLine(m_partial, m_partialColour);
    m_partial.clear();
}

void CReportLineWriter::AppendReportText(std::wstring_view text, ReportColor colour)
{
    if (text.empty()) {
        return;
    }
    std::size_t start = 0;
    if (m_afterCr && text.front() == L'\n') {
        start = 1;  // the LF of a CR LF cut between two appends
    }
    m_afterCr = false;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of(L"\r\n", start);
        if (m_partial.empty()) {
            m_partialColour = colour;  // the line's first character, or its break, is this append's
        }
        if (end == std::wstring_view::npos) {
            m_partial.append(text.substr(start));
            return;
        }
        m_partial.append(text.substr(start, end - start));
        EndLine();
        if (text[end] == L'\r') {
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
    if (!m_partial.empty()) {
        EndLine();
    }
    m_afterCr = false;
}
