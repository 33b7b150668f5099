// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/cli/ReportPrinter.h"

#include <cstdint>
#include <cwchar>

#include "report/MarkupExport.h"
#include "report/MarkupFormat.h"
#include "report/ReportColor.h"
#include "report/ReportView.h"

namespace {

std::wstring ColourEscape(ReportColor colour)
{
    const auto value = static_cast<std::uint32_t>(colour);
    wchar_t buffer[32];
    const int length = std::swprintf(buffer, sizeof(buffer) / sizeof(buffer[0]), L"\x1b[38;2;%u;%u;%um",
                                     value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
    return std::wstring(buffer, length > 0 ? static_cast<std::size_t>(length) : 0);
}

std::wstring PrintLines(ReportView& view, bool colours)
{
    std::wstring out;
    int count = view.GetLineCount();
    // The text ends with a line break, after which the view counts one more, empty
    // line: it is not a line of the report.
    if (count > 0 && view.LineLength(view.LineIndex(count - 1)) == 0) {
        --count;
    }
    for (int line = 0; line < count; ++line) {
        const std::wstring text = view.GetLine(line);
        ReportColor colour = ReportColor::Black;
        if (colours && !text.empty()) {
            const int start = view.LineIndex(line);
            view.SetSel(start, start);
            colour = view.GetSelectionColor();
        }
        if (colour != ReportColor::Black) {
            out += ColourEscape(colour);
            out += text;
            out += L"\x1b[0m";
        } else {
            out += text;
        }
        out += L'\n';
    }
    return out;
}

}  // namespace

PrintedReport PrintReport(ReportView& view, OutputFormat format)
{
    PrintedReport report;
    switch (format) {
    case OutputFormat::BBCode:
        report.bytes = RenderMarkupBytes(view, MarkupFormat::BBCode);
        return report;
    case OutputFormat::Html:
        report.bytes = RenderMarkupBytes(view, MarkupFormat::Html);
        return report;
    case OutputFormat::TikiWiki:
        report.bytes = RenderMarkupBytes(view, MarkupFormat::TikiWiki);
        return report;
    case OutputFormat::Ansi:
    case OutputFormat::Plain:
    case OutputFormat::Json:        // written from the listing's data (ListingPrinter)
    case OutputFormat::Prometheus:
        break;
    }
    report.isText = true;
    report.text = PrintLines(view, format == OutputFormat::Ansi);
    return report;
}
