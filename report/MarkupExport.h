// SPDX-License-Identifier: GPL-2.0-or-later
// "Copy all to clipboard": the report rebuilt line by line from the view, each line
// wrapped in colour mark-up for a forum (BBCode), a web page (HTML) or a wiki
// (TikiWiki), and placed on the clipboard as 8-bit text in the user's code page.
#pragma once

#include <string>

#include "report/Clipboard.h"
#include "report/MarkedText.h"
#include "report/MarkupFormat.h"
#include "report/ReportColor.h"
#include "report/ReportView.h"
#include "text/CodePage.h"

// A colour as six upper-case hex digits in red-green-blue order ("FF9900" for Orange).
std::wstring FormatMarkupColor(ReportColor colour);

// One report line in a mark-up form, with its CR LF; nothing for Plain. The stretches
// from outside (counted from the line's start) are shown and never obeyed: HTML
// escapes the whole line, BBCode breaks every "[" in them so that it opens no tag,
// TikiWiki wraps them in its no-parse markers. In BBCode and TikiWiki the program's own
// words are written as they stand.
void AppendMarkupLine(std::wstring& out, MarkupFormat format, std::wstring_view text, ReportColor colour,
                      OutsideSpans outside = {});

// The mark-up text of the whole view in BBCode, HTML or TikiWiki: one line per
// non-empty view line, each ending in CR LF; empty lines are left out; the text
// from outside is kept from adding mark-up where the view knows it. Empty for
// Plain or an unknown format. Leaves the caret at the start of the last non-empty
// line (the view's text is not changed).
std::wstring RenderMarkup(ReportView& view, MarkupFormat format);

// The same, converted to a code page, the user's unless told (a character it lacks
// becomes "?").
std::string RenderMarkupBytes(ReportView& view, MarkupFormat format,
                              const sys::CodePage& codePage = sys::UserCodePage());

// Selects the whole report; in the Plain form lets the view copy it itself, in the
// other forms places the rendered bytes on the clipboard. Returns whether anything
// was placed: false when the clipboard could not be opened or the format is unknown.
bool CopyAllToClipboard(ReportView& view, MarkupFormat format, IClipboard& clipboard,
                        const sys::CodePage& codePage = sys::UserCodePage());
