// SPDX-License-Identifier: GPL-2.0-or-later
// The report view kept in memory, for the command line and for tests. Colours are
// kept as runs (one per change of colour) and line starts in a table, so appending
// costs the length of the text and every lookup is at most a binary search.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "report/Clipboard.h"
#include "report/ReportView.h"
#include "text/CodePage.h"

class CMemoryReportView : public ReportView {
public:
    // Copy() places the selection, in the user's code page, on the clipboard given,
    // if any; the clipboard must outlive the view.
    // Copy places the text in codePage, the user's unless told.
    explicit CMemoryReportView(IClipboard* clipboard = nullptr, const sys::CodePage& codePage = sys::UserCodePage());

    void ClearReport() override;
    void AppendReportText(std::wstring_view text, ReportColor colour) override;
    int GetTextLength() const override;
    int GetLineCount() const override;
    int LineIndex(int line) const override;
    int LineLength(int index) const override;
    std::wstring GetLine(int line) const override;
    void SetSel(int start, int end) override;
    ReportColor GetSelectionColor() const override;
    bool Copy() override;

    const std::wstring& Text() const { return m_text; }
    int SelectionStart() const { return m_selStart; }
    int SelectionEnd() const { return m_selEnd; }

private:
    struct ColorRun {
        int start;  // index of the run's first character
        ReportColor colour;
    };

    int LineOf(int index) const;
    int LineEnd(int line) const;

    IClipboard* m_clipboard;
    const sys::CodePage& m_codePage;
    std::wstring m_text;
    std::vector<int> m_lineStarts{0};
    std::vector<ColorRun> m_runs;
    int m_selStart = 0;
    int m_selEnd = 0;
};
