// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/qt/QtReportView.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

#include "text/Utf16.h"

namespace {

// Appends one report character. The document cannot hold the characters that it
// takes for block or frame boundaries, nor broken code points; they become U+FFFD.
void AppendCharacter(QString& out, wchar_t c)
{
    // Example: U+1F600 does not fit in one UTF-16 unit, so it goes in as a surrogate pair. A
    // surrogate unit passes through unchanged only when wide strings are themselves UTF-16.
    const auto code = static_cast<std::uint32_t>(c);
    if (code == 0x2029 || code == 0xFDD0 || code == 0xFDD1 || (sys::IsSurrogate(code) && !sys::kWideIsUtf16) ||
        code > 0x10FFFF) {
        out += QChar(QChar::ReplacementCharacter);
    } else if (code > 0xFFFF) {
        out += QChar(QChar::highSurrogate(code));
        out += QChar(QChar::lowSurrogate(code));
    } else {
        out += QChar(static_cast<char16_t>(code));
    }
}

// The UTF-16 offset of a report column (one per code point) within a block's text.
int Utf16Offset(const QString& text, int column)
{
    // Steps over column code points, counting a well-formed surrogate pair as two units, and stops
    // at the text's end. For "a", U+1F600, "b", column 2 gives offset 3.
    int offset = 0;
    for (int n = 0; n < column && offset < text.size(); ++n) {
        const bool pair = text[offset].isHighSurrogate() && offset + 1 < text.size() && text[offset + 1].isLowSurrogate();
        offset += pair ? 2 : 1;
    }
    return offset;
}

// The report column of a UTF-16 offset within a block's text.
int ColumnOf(const QString& text, int offset)
{
    // Reverses Utf16Offset. An offset inside a pair counts the whole pair, so offset 2 in the same
    // text gives column 2.
    int column = 0;
    for (int i = 0; i < offset && i < text.size(); ++column) {
        const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        i += pair ? 2 : 1;
    }
    return column;
}

}  // namespace

// Sets up read-only, unwrapped, selectable text. m_format carries the report font and starts
// black, and appends change only its foreground.
CQtReportView::CQtReportView(QWidget* parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    const QFont font = ReportFont();
    setFont(font);
    document()->setDefaultFont(font);
    m_format.setFontFamilies({font.family()});
    m_format.setFontPointSize(font.pointSizeF());
    m_format.setForeground(ToQColor(ReportColor::Black));
}

QFont CQtReportView::ReportFont()
{
    QFont font;
    // Uses Courier New when it is installed, otherwise the system's fixed font, at 8 points with a
    // typewriter hint.
    if (QFontDatabase::families().contains(QStringLiteral("Courier New"), Qt::CaseInsensitive)) {
        font = QFont(QStringLiteral("Courier New"));
    } else {
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    }
    font.setStyleHint(QFont::TypeWriter);
    font.setPointSize(8);
    return font;
}

QColor CQtReportView::ToQColor(ReportColor colour)
{
    // Red is the low byte, green the next, blue the third; for example, value 0x0000FF gives red
    // 255, green 0, blue 0.
    const auto value = static_cast<std::uint32_t>(colour);
    return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                  static_cast<int>((value >> 16) & 0xFF));
}

ReportColor CQtReportView::FromQColor(const QColor& colour)
{
    // Reverses ToQColor. Converting to RGB first lets colours in other colour specs pack too;
    // alpha is dropped.
    const QColor rgb = colour.toRgb();
    return static_cast<ReportColor>(static_cast<std::uint32_t>(rgb.red()) |
                                    (static_cast<std::uint32_t>(rgb.green()) << 8) |
                                    (static_cast<std::uint32_t>(rgb.blue()) << 16));
}

void CQtReportView::ClearReport()
{
    // Empties the document and m_lines together so that blocks and report lines stay aligned, then
    // puts the selection at 0.
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    m_lines.Clear();
    m_selStart = m_selEnd = 0;
    ShowSelectionLater();
}

void CQtReportView::AppendReportText(std::wstring_view text, ReportColor colour)
{
    // Empty text changes nothing, not even the selection.
    if (text.empty()) {
        return;
    }
    QString inserted;
    inserted.reserve(static_cast<qsizetype>(text.size()));
    // m_lines records the text with its colour and calls back for each character and each line
    // break. Each break becomes a block separator in the string to insert.
    m_lines.Append(
        text, colour, [&inserted](wchar_t c) { AppendCharacter(inserted, c); },
        [&inserted] { inserted += QChar(QChar::ParagraphSeparator); });
    if (!inserted.isEmpty()) {
        // Inserted at the end in one go, in the report format with this colour: only
        // the new blocks are laid out.
        m_format.setForeground(ToQColor(colour));
        QTextCursor cursor(document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(inserted, m_format);
    }
    // The selection collapses to a caret at the new end of the report.
    m_selStart = m_selEnd = m_lines.Length();
    ShowSelectionLater();
}

// Lengths, line counts and line starts come from m_lines in report positions, one per code point,
// not from the document.
int CQtReportView::GetTextLength() const
{
    return m_lines.Length();
}

int CQtReportView::GetLineCount() const
{
    return m_lines.LineCount();
}

int CQtReportView::LineIndex(int line) const
{
    return m_lines.LineStart(line);
}

int CQtReportView::LineLength(int index) const
{
    return m_lines.LineLengthAt(index);
}

QTextBlock CQtReportView::BlockOf(int line) const
{
    return document()->findBlockByNumber(line);
}

std::wstring CQtReportView::GetLine(int line) const
{
    // An out-of-range line gives an empty string; otherwise the block's text, without its break.
    if (line < 0 || line >= GetLineCount()) {
        return {};
    }
    return BlockOf(line).text().toStdWString();
}

void CQtReportView::SetSel(int start, int end)
{
    // A negative end means the end of the report. Both ends are clamped and ordered, so SetSel(5,
    // 2) selects 2 to 5.
    if (end < 0) {
        end = m_lines.Length();
    }
    start = std::clamp(start, 0, m_lines.Length());
    end = std::clamp(end, 0, m_lines.Length());
    m_selStart = std::min(start, end);
    m_selEnd = std::max(start, end);
    ShowSelectionLater();
}

ReportColor CQtReportView::ColourAt(int index) const
{
    // An index outside the report gives black.
    if (index < 0 || index >= m_lines.Length()) {
        return ReportColor::Black;
    }
    // When m_lines holds the colour for this index itself, that answer wins and the document is
    // not asked.
    if (const auto split = m_lines.SplitLineFeedColour(index)) {
        return *split;
    }
    const int line = m_lines.LineOf(index);
    const int column = index - m_lines.LineStart(line);
    const QTextBlock block = BlockOf(line);
    QTextCharFormat format;
    // Inside a line, the format comes from the fragment that covers the character's UTF-16
    // position; a default format stays if no fragment covers it.
    if (index < m_lines.LineEnd(line)) {
        const int position = block.position() + Utf16Offset(block.text(), column);
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (position >= fragment.position() && position < fragment.position() + fragment.length()) {
                format = fragment.charFormat();
                break;
            }
        }
    } else {
        // The break's format is the next block's character format.
        format = block.next().charFormat();
    }
    // A format with no foreground counts as black.
    if (!format.hasProperty(QTextFormat::ForegroundBrush)) {
        return ReportColor::Black;
    }
    return FromQColor(format.foreground().color());
}

ReportColor CQtReportView::GetSelectionColor() const
{
    // An empty report gives black. Otherwise the colour at the selection start is used, moved back
    // one when it sits at the very end, so a caret after appended text gives the last character's
    // colour.
    if (m_lines.Length() == 0) {
        return ReportColor::Black;
    }
    return ColourAt(std::min(m_selStart, m_lines.Length() - 1));
}

std::wstring CQtReportView::TextBetween(int start, int end) const
{
    // Clamps the range to the report with end never before start, then copies line by line: each
    // line's text plus its break, cut to the part inside the range.
    start = std::clamp(start, 0, m_lines.Length());
    end = std::clamp(end, start, m_lines.Length());
    std::wstring text;
    if (start == end) {
        return text;
    }
    text.reserve(static_cast<std::size_t>(end - start));
    // The last line is the one holding end - 1, so a range that ends at a line's start does not
    // pull that line in.
    const int last = m_lines.LineOf(end - 1);
    for (int line = m_lines.LineOf(start); line <= last; ++line) {
        std::wstring piece = GetLine(line);
        piece += m_lines.BreakAfter(line);
        const int lineStart = m_lines.LineStart(line);
        const int from = std::max(start, lineStart) - lineStart;
        // Example: lines "ab" and "cd" with a one-character break between them and range 1 to 4
        // give "b", the break, then "c".
        const int to = std::min(end, lineStart + static_cast<int>(piece.size())) - lineStart;
        text.append(piece, static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
    }
    return text;
}

int CQtReportView::DocumentPosition(int index) const
{
    // Maps a report index to a document position. An index on a line's break stops at the block's
    // end.
    index = std::clamp(index, 0, m_lines.Length());
    const int line = m_lines.LineOf(index);
    const int lineStart = m_lines.LineStart(line);
    const int column = std::min(index, m_lines.LineEnd(line)) - lineStart;
    const QTextBlock block = BlockOf(line);
    return block.position() + Utf16Offset(block.text(), column);
}

int CQtReportView::ReportPosition(int documentPosition) const
{
    const QTextBlock block = document()->findBlock(documentPosition);
    const int line = block.blockNumber();
    // A position in a block past the last report line maps to the report's length.
    if (line < 0 || line >= GetLineCount()) {
        return m_lines.Length();
    }
    return m_lines.LineStart(line) + ColumnOf(block.text(), documentPosition - block.position());
}

// Puts the stored selection on the widget's cursor, anchored at the start and ending at the end.
void CQtReportView::ShowSelection()
{
    QTextCursor cursor(document());
    cursor.setPosition(DocumentPosition(m_selStart));
    cursor.setPosition(DocumentPosition(m_selEnd), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

// The export moves the selection once per line; the widget shows only where it ends,
// when the command is over.
void CQtReportView::ShowSelectionLater()
{
    // At most one show is queued at a time. Later calls only change m_selStart and m_selEnd, which
    // the queued call reads when it runs.
    if (m_selectionShowPending) {
        return;
    }
    m_selectionShowPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_selectionShowPending = false;
            ShowSelection();
        },
        Qt::QueuedConnection);
}

QMimeData* CQtReportView::MimeDataBetween(int start, int end) const
{
    // Builds plain text from report positions, so the copy carries the report's own breaks rather
    // than the document's block separators.
    auto* mime = new QMimeData;
    mime->setText(QString::fromStdWString(TextBetween(start, end)));
    return mime;
}

bool CQtReportView::Copy()
{
    // An empty selection leaves the clipboard alone and returns false.
    if (m_selStart == m_selEnd) {
        return false;
    }
    QGuiApplication::clipboard()->setMimeData(MimeDataBetween(m_selStart, m_selEnd));
    return true;
}

QMimeData* CQtReportView::createMimeDataFromSelection() const
{
    // Qt calls this for the widget's own copy and drag. The cursor's document positions are turned
    // back into report positions first.
    const QTextCursor cursor = textCursor();
    return MimeDataBetween(ReportPosition(cursor.selectionStart()), ReportPosition(cursor.selectionEnd()));
}
