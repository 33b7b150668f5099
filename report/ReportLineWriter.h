// SPDX-License-Identifier: GPL-2.0-or-later
// Report text cut into its lines as it is written, for outputs that take a report line
// by line instead of keeping it in a view (the command line prints as it goes). A
// break is CR LF, or a lone CR or LF, as the views count them; a line's colour is
// that of its first character.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "report/ReportView.h"

class CReportLineWriter : public ReportWriter {
public:
    // Called for each complete line, without its break, with the stretches of it that
    // came from outside, counted from the line's start.
    using OnLine = std::function<void(std::wstring_view text, ReportColor colour, OutsideSpans outside)>;

    explicit CReportLineWriter(OnLine onLine) : m_onLine(std::move(onLine)) {}

    // Drops a line not yet ended.
    void ClearReport() override;
    void AppendReportText(std::wstring_view text, ReportColor colour) override;
    void AppendMarkedText(std::wstring_view text, ReportColor colour, OutsideSpans outside) override;

    // Hands out a last line that has no break of its own.
    void Finish();

private:
    void EndLine();
    // Takes text[from, to) into the line, with the part of the stretches that lies
    // there; drops the stretches that end before it from the front of outside.
    void Take(std::wstring_view text, std::size_t from, std::size_t to, OutsideSpans& outside);

    OnLine m_onLine;
    std::wstring m_partial;
    std::vector<OutsideSpan> m_partialSpans;
    ReportColor m_partialColour = ReportColor::Black;
    bool m_afterCr = false;  // the last character was a CR, whose LF may follow in the next append
};
