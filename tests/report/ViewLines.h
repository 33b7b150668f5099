// SPDX-License-Identifier: GPL-2.0-or-later
// Reads a report view back as (text, colour) per line, the way the export sees it.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "report/ReportView.h"

struct ViewLine {
    std::wstring text;
    ReportColor colour;

    bool operator==(const ViewLine&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const ViewLine& line)
{
    out << '"';
    for (wchar_t c : line.text) {
        out << (c < 0x80 ? static_cast<char>(c) : '?');
    }
    return out << "\" colour " << std::hex << static_cast<std::uint32_t>(line.colour) << std::dec;
}

// Every line of the view, the empty last one included; an empty line reports Black.
inline std::vector<ViewLine> ReadViewLines(ReportView& view)
{
    std::vector<ViewLine> lines;
    for (int i = 0; i < view.GetLineCount(); ++i) {
        const int start = view.LineIndex(i);
        ViewLine line{view.GetLine(i), ReportColor::Black};
        if (view.LineLength(start) > 0) {
            view.SetSel(start, start);
            line.colour = view.GetSelectionColor();
        }
        lines.push_back(line);
    }
    return lines;
}
