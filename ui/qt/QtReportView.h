// SPDX-License-Identifier: GPL-2.0-or-later
// The report view in a Qt window: a read-only plain-text editor that keeps a colour
// per character, one report line per text block, and answers the read-back calls in
// the report's own positions, where CR LF counts as two characters.
#pragma once

#include <QPlainTextEdit>
#include <QTextCharFormat>

#include <cstdint>
#include <string>
#include <vector>

#include "report/ReportLineTable.h"
#include "report/ReportView.h"

class QMimeData;
class QTextBlock;

class CQtReportView : public QPlainTextEdit, public ReportView {
    Q_OBJECT

public:
    explicit CQtReportView(QWidget* parent = nullptr);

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

    int SelectionStart() const { return m_selStart; }
    int SelectionEnd() const { return m_selEnd; }

    // 8-point Courier New, or the system's fixed-pitch font at 8 points without it.
    static QFont ReportFont();

    static QColor ToQColor(ReportColor colour);
    static ReportColor FromQColor(const QColor& colour);

    // The colour of the character at a position (Black past the text).
    ReportColor ColourAt(int index) const;

    // The report's text from start to end, with its own line breaks.
    std::wstring TextBetween(int start, int end) const;

protected:
    // The user's own copy (Ctrl+C, the context menu) carries the report's line breaks.
    QMimeData* createMimeDataFromSelection() const override;

private:
    QTextBlock BlockOf(int line) const;
    int DocumentPosition(int index) const;
    int ReportPosition(int documentPosition) const;
    void ShowSelection();
    void ShowSelectionLater();
    QMimeData* MimeDataBetween(int start, int end) const;

    CReportLineTable m_lines;
    int m_selStart = 0;
    int m_selEnd = 0;
    bool m_selectionShowPending = false;
    QTextCharFormat m_format;  // the report format; appends change only its colour
};
