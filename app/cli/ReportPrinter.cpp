// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/cli/ReportPrinter.h"

#include <cstdio>

#include "platform/System.h"
#include "report/MarkupExport.h"
#include "report/MarkupFormat.h"
#include "report/ReportColor.h"
#include "report/ReportView.h"

namespace {

std::string ColourEscape(ReportColor colour)
{
    const auto value = static_cast<std::uint32_t>(colour);
    char buffer[32];
    const int length = std::snprintf(buffer, sizeof(buffer), "\x1b[38;2;%u;%u;%um", value & 0xFF,
                                     (value >> 8) & 0xFF, (value >> 16) & 0xFF);
    return std::string(buffer, length > 0 ? static_cast<std::size_t>(length) : 0);
}

std::string PrintLines(ReportView& view, bool colours)
{
    std::string out;
    int count = view.GetLineCount();
    // The text ends with a line break, after which the view counts one more, empty
    // line: it is not a line of the report.
    if (count > 0 && view.LineLength(view.LineIndex(count - 1)) == 0) {
        --count;
    }
    for (int line = 0; line < count; ++line) {
        const std::string text = sys::WideToCodePage(view.GetLine(line));
        ReportColor colour = ReportColor::Black;
        if (colours && !text.empty()) {
            const int start = view.LineIndex(line);
            view.SetSel(start, start);
            colour = view.GetSelectionColor();
        }
        if (colour != ReportColor::Black) {
            out += ColourEscape(colour);
            out += text;
            out += "\x1b[0m";
        } else {
            out += text;
        }
        out += '\n';
    }
    return out;
}

}  // namespace

std::string PrintReport(ReportView& view, OutputFormat format)
{
    switch (format) {
    case OutputFormat::BBCode:
        return RenderMarkupBytes(view, MarkupFormat::BBCode);
    case OutputFormat::Html:
        return RenderMarkupBytes(view, MarkupFormat::Html);
    case OutputFormat::TikiWiki:
        return RenderMarkupBytes(view, MarkupFormat::TikiWiki);
    case OutputFormat::Ansi:
        return PrintLines(view, true);
    case OutputFormat::Plain:
    case OutputFormat::Json:        // written from the listing's data (ListingPrinter)
    case OutputFormat::Prometheus:
        break;
    }
    return PrintLines(view, false);
}
