// SPDX-License-Identifier: GPL-2.0-or-later
// A report view that also keeps where text from outside sits, for the mark-up export:
// the views of the window toolkits keep only text and colours. Everything else is the
// view's it wraps; the report must be written through this one to be marked.
#pragma once

#include <vector>

#include "report/ReportView.h"

class CMarkedReportView : public ReportView {
public:
    // The view must outlive this one.
    explicit CMarkedReportView(ReportView& view) : m_view(view) {}

    void ClearReport() override;
    void AppendReportText(std::wstring_view text, ReportColor colour) override;
    void AppendMarkedText(std::wstring_view text, ReportColor colour, OutsideSpans outside) override;
    int GetTextLength() const override { return m_view.GetTextLength(); }
    int GetLineCount() const override { return m_view.GetLineCount(); }
    int LineIndex(int line) const override { return m_view.LineIndex(line); }
    int LineLength(int index) const override { return m_view.LineLength(index); }
    std::wstring GetLine(int line) const override { return m_view.GetLine(line); }
    void SetSel(int start, int end) override { m_view.SetSel(start, end); }
    ReportColor GetSelectionColor() const override { return m_view.GetSelectionColor(); }
    bool Copy() override { return m_view.Copy(); }
    void GetOutsideSpans(int line, std::vector<OutsideSpan>& spans) const override;

private:
    ReportView& m_view;
    std::vector<OutsideSpan> m_spans;  // in positions of the whole text, in order
    std::size_t m_length = 0;          // the characters appended since the last clear
};
