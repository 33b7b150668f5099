// SPDX-License-Identifier: GPL-2.0-or-later
// The report view of the native window: the system's rich-edit control, one report
// line per paragraph, every character in the report character format with the colour
// of its append. The control only shows the report; the view keeps the text, the
// colours and where each line starts itself, so that reading the report back (the
// export reads every line and its colour) and the view's own copy never walk the
// control, whose lookups by position are not cheap on a long report.
//
// The control is filled in rich text (EM_STREAMIN): while an update is open
// (BeginUpdate/EndUpdate, a whole listing) appends build the stream, the control does
// not redraw and the selection is kept by the view alone; EndUpdate streams in the
// rest and draws once. Outside an update each append is streamed at once. A long
// listing goes in as one stream per kLinesPerStream lines: Wine's control takes time
// that grows faster than the length of one insertion, in pieces of that size it
// grows with the report.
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

    // Redraw off and appends gathered into one stream until the matching EndUpdate,
    // which streams them in, selects as the view does and draws once. Updates nest.
    void BeginUpdate();
    void EndUpdate();

    HWND Control() const { return m_control; }

    // The report character format: 8-point Courier New, modern family, in a colour.
    static CHARFORMATW ReportCharFormat(ReportColor colour);

    // The control's character position of a report position (a break's characters
    // all name its paragraph mark).
    int ControlPosition(int index) const;

    static constexpr int kLinesPerStream = 2000;
    // A report of more lines is cleared by putting a new control in the old one's
    // place (only for a child window, the dialog's; with both scroll bars, as the
    // report view has them): Control() then names the new one.
    static constexpr int kLinesDeletedInPlace = 1000;

private:
    // Builds the rich text of appended text: its characters escaped, each break a
    // paragraph mark, each change of colour an index into a colour table of the
    // colours in the order they first come.
    class CRtfWriter {
    public:
        void Clear();
        // A character of the control's text (a break is a paragraph mark).
        void Character(wchar_t c);
        void ParagraphMark() { m_body.append("\\par "); }
        // The colour of the characters that follow.
        void Colour(ReportColor colour);
        // The whole stream: the font and colour tables, then the body in the report's
        // font and size.
        std::string Document() const;

    private:
        std::string m_body;
        std::vector<ReportColor> m_colours;
        int m_current = -1;  // index into m_colours of the body's colour so far
    };

    struct ColourRun {
        int start;  // the report position of the run's first character
        ReportColor colour;
    };

    void Prepare();
    void Recreate();
    void Flush();
    void ShowSelection();
    bool PlaceOnClipboard(const std::wstring& text, const std::string& rtf) const;

    HWND m_control;
    CReportLineTable m_lines;
    std::wstring m_text;  // the report's text as appended
    std::vector<ColourRun> m_runs;
    // The control's position of each line's first character.
    std::vector<int> m_controlStarts{0};
    int m_selStart = 0;
    int m_selEnd = 0;
    int m_updates = 0;
    // The rich text not yet streamed in, and the control's characters: all of them,
    // and how many of those are still in that stream.
    CRtfWriter m_pending;
    int m_controlLength = 0;
    int m_pendingLength = 0;
    int m_pendingLines = 0;
};
