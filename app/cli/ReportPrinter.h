// SPDX-License-Identifier: GPL-2.0-or-later
// The report as kestrove-cli writes it, printed line by line as the listing writes it,
// so that a long report is never held whole in a view: plain and ansi as text, which
// the output shows as the system shows text best; the mark-up forms as the bytes "Copy
// all to clipboard" places.
#pragma once

#include <string>
#include <string_view>

#include "app/cli/CliOptions.h"
#include "report/ReportLineWriter.h"

// Where the printed report goes, a piece at a time. Each call tells whether the piece
// was taken.
class IReportOutput {
public:
    virtual ~IReportOutput() = default;
    virtual bool Text(std::wstring_view text) = 0;
    virtual bool Bytes(std::string_view bytes) = 0;
};

// A writer of report text that prints it in a format: plain and ansi one line per
// report line with "\n", empty lines kept, ansi in the lines' colours (black lines in
// the terminal's own colour); the mark-up forms one line per non-empty report line.
class CReportPrinter : public ReportWriter {
public:
    // The output must outlive the printer.
    CReportPrinter(OutputFormat format, IReportOutput& output);

    void ClearReport() override;
    void AppendReportText(std::wstring_view text, ReportColor colour) override;
    void AppendMarkedText(std::wstring_view text, ReportColor colour, OutsideSpans outside) override;

    // Prints what is left; true when every piece was taken.
    bool Finish();

private:
    void Line(std::wstring_view text, ReportColor colour, OutsideSpans outside);
    void Flush();

    OutputFormat m_format;
    IReportOutput& m_output;
    CReportLineWriter m_lines;
    std::wstring m_pending;  // printed text not yet handed to the output
    bool m_taken = true;
};
