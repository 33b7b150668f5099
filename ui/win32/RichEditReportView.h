// SPDX-License-Identifier: GPL-2.0-or-later
// The report view of the native window: the system's rich-edit control, one report
// line per paragraph, every character in the report character format with the colour
// of its append. Text, colours and the control's own copy come from the control; the
// view keeps only where each line starts and which break ends it, since the control
// holds a break as one paragraph mark where the report counts CR LF as two characters.
//
// While an update is open (BeginUpdate/EndUpdate, a whole listing), the control does
// not redraw and appends of one colour in a row go in as one insertion, so the
// control lays out each new paragraph once and never the whole document per line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "report/ReportLineTable.h"
#include "report/ReportView.h"
#include "ui/win32/Win32Headers.h"

class CRichEditReportView : public ReportView {
public:
    // The control is the dialog's; it must outlive the view.
    explicit CRichEditReportView(HWND control);
    CRichEditReportView(const CRichEditReportView&) = delete;
    CRichEditReportView& operator=(const CRichEditReportView&) = delete;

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

    // Redraw off and appends gathered until the matching EndUpdate, which puts the
    // rest into the control and draws once. Updates nest.
    void BeginUpdate();
    void EndUpdate();

    HWND Control() const { return m_control; }

    // The report character format: 8-point Courier New, modern family, in a colour.
    static CHARFORMATW ReportCharFormat(ReportColor colour);

    // The control's character position of a report position (a break's characters
    // all name its paragraph mark).
    int ControlPosition(int index) const;

private:
    ReportColor ColourAt(int index) const;
    void Queue(std::wstring text, ReportColor colour);
    void Insert(const std::wstring& text, ReportColor colour) const;
    void Flush() const;
    void ShowSelection() const;

    HWND m_control;
    CReportLineTable m_lines;
    // The control's position of each line's first character.
    std::vector<int> m_controlStarts{0};
    int m_selStart = 0;
    int m_selEnd = 0;
    int m_updates = 0;
    // Text not yet in the control, all of one colour, and what the control holds.
    mutable std::wstring m_pending;
    mutable ReportColor m_pendingColour = ReportColor::Black;
    mutable int m_controlLength = 0;
};
