// SPDX-License-Identifier: GPL-2.0-or-later
// The view the report is written into and read back from. It is the report's only
// store: the builder appends coloured text, the export reads lines and colours back.
//
// Positions are character indices into the whole text, line breaks included (CR LF
// counts as two). A line break is CR LF, or a lone CR or LF. Lines are numbered from 0;
// the text after the last break is a line of its own, so an empty view, and text
// ending in a break, end with an empty line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "report/MarkedText.h"
#include "report/ReportColor.h"

// What writing a report needs: the report is only ever cleared and appended to.
class ReportWriter {
public:
    virtual ~ReportWriter() = default;

    // Removes all text.
    virtual void ClearReport() = 0;

    // Appends text at the end in one colour; the caret ends up after it. Text without
    // a final break is continued by the next append on the same line.
    virtual void AppendReportText(std::wstring_view text, ReportColor colour) = 0;

    // The same, told which stretches of the text came from outside the program, so
    // that a form with mark-up can keep them from adding any. A writer without mark-up
    // takes the text alone.
    virtual void AppendMarkedText(std::wstring_view text, ReportColor colour, OutsideSpans /*outside*/)
    {
        AppendReportText(text, colour);
    }
};

class ReportView : public ReportWriter {
public:
    // The number of characters, line breaks included.
    virtual int GetTextLength() const = 0;

    // The number of lines, at least 1.
    virtual int GetLineCount() const = 0;

    // The index of a line's first character; -1 when there is no such line.
    virtual int LineIndex(int line) const = 0;

    // The length, without its break, of the line that holds the character at index;
    // an index at the end of the text names the last line. 0 out of range.
    virtual int LineLength(int index) const = 0;

    // A line's text without its break; empty when there is no such line.
    virtual std::wstring GetLine(int line) const = 0;

    // Selects characters start to end (end -1: to the end of the text). Positions are
    // kept within the text.
    virtual void SetSel(int start, int end) = 0;

    // The colour at the selection's start: that of the first selected character, or,
    // with nothing selected, of the character right after the caret. At the end of
    // the text, the colour of the last character (Black when empty).
    virtual ReportColor GetSelectionColor() const = 0;

    // The stretches of a line's text that came from outside, counted from the line's
    // start; none from a view that does not keep them (see CMarkedReportView).
    virtual void GetOutsideSpans(int /*line*/, std::vector<OutsideSpan>& spans) const { spans.clear(); }

    // Puts the selection on the clipboard in the view's own formats, plain text with
    // the view's line breaks among them. False when nothing was placed (nothing
    // selected, or the clipboard could not be opened).
    virtual bool Copy() = 0;
};
