// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/qt/QtReportView.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QFontInfo>
#include <QMimeData>
#include <QScrollBar>
#include <QTextLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/MemoryReportView.h"
#include "tests/report/ViewCases.h"
#include "tests/report/ViewLines.h"

namespace {

using C = ReportColor;

// The clipboard's plain text, as wide text; empty when it holds none.
std::wstring ClipboardText()
{
    // The "text/plain" bytes are decoded as UTF-8 before widening, so a character such as é comes
    // back as one wide character and not as two bytes.
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    if (mime == nullptr) {
        return {};
    }
    return QString::fromUtf8(mime->data(QStringLiteral("text/plain"))).toStdWString();
}

TEST(QtReportView, ReadsBackAsTheMemoryViewDoes)
{
    // n labels each failure with its case index, so a failing expectation names the case that
    // broke it.
    int n = 0;
    for (const auto& appends : ViewCases()) {
        CMemoryReportView memory;
        CQtReportView qt;
        ApplyAppends(memory, appends);
        ApplyAppends(qt, appends);
        // Every shared case must read back from the Qt view exactly as it does from the memory
        // view.
        ExpectSameReadBack(memory, qt, "case " + std::to_string(n));
        // Clearing and refilling leaves nothing of the old report behind.
        memory.ClearReport();
        qt.ClearReport();
        ExpectSameReadBack(memory, qt, "cleared case " + std::to_string(n));
        // Both views are refilled with the same second case after clearing. Any state left from
        // the earlier case then shows up as a difference. This step needs ViewCases to hold at
        // least two cases.
        ApplyAppends(memory, ViewCases()[1]);
        ApplyAppends(qt, ViewCases()[1]);
        ExpectSameReadBack(memory, qt, "refilled case " + std::to_string(n));
        ++n;
    }
}

// Four lines give five blocks: each "\r\n" ends one block, and the document keeps an empty block
// after the last break. The stored colours come back as Red FF0000, Orange FF9900 and Black
// 000000.
TEST(QtReportView, ShowsOneBlockPerLineInTheLinesColour)
{
    CQtReportView view;
    view.AppendReportText(L"Windows Firewall is on\r\n", C::Red);
    view.AppendReportText(L"C:\\x.exe (Zone Labs / TrueVector)\r\n-- vsmon\r\n", C::Orange);
    view.AppendReportText(L"plain\r\n", C::Black);
    const QTextDocument* document = view.document();
    ASSERT_EQ(document->blockCount(), 5);
    const std::vector<std::pair<QString, QColor>> expected = {
        {QStringLiteral("Windows Firewall is on"), QColor(0xFF, 0x00, 0x00)},
        {QStringLiteral("C:\\x.exe (Zone Labs / TrueVector)"), QColor(0xFF, 0x99, 0x00)},
        {QStringLiteral("-- vsmon"), QColor(0xFF, 0x99, 0x00)},
        {QStringLiteral("plain"), QColor(0x00, 0x00, 0x00)},
    };
    QTextBlock block = document->begin();
    for (const auto& [text, colour] : expected) {
        EXPECT_EQ(block.text(), text);
        int fragments = 0;
        // Each line must form exactly one fragment in its line's colour. A line split into runs
        // with different formats would fail the count of one.
        for (auto it = block.begin(); !it.atEnd(); ++it, ++fragments) {
            EXPECT_EQ(it.fragment().charFormat().foreground().color(), colour) << text.toStdString();
        }
        EXPECT_EQ(fragments, 1) << text.toStdString();
        block = block.next();
    }
}

// The stored value keeps its bytes in blue-green-red order. For 0x123456, the low byte 0x56
// becomes red, 0x34 green and 0x12 blue. Every case must also convert back to the same stored
// value.
TEST(QtReportView, ColoursConvertFromTheStoredBlueGreenRedOrder)
{
    const std::pair<ReportColor, QColor> cases[] = {
        {C::Black, QColor(0, 0, 0)},          {C::Red, QColor(0xFF, 0, 0)},
        {C::Green, QColor(0, 0xC0, 0)},       {C::Blue, QColor(0, 0, 0xFF)},
        {C::Orange, QColor(0xFF, 0x99, 0)},   {C::DarkYellow, QColor(0xC0, 0xC0, 0)},
        {static_cast<ReportColor>(0x123456), QColor(0x56, 0x34, 0x12)},
    };
    for (const auto& [stored, colour] : cases) {
        EXPECT_EQ(CQtReportView::ToQColor(stored), colour) << static_cast<unsigned>(stored);
        EXPECT_EQ(CQtReportView::FromQColor(colour), stored) << static_cast<unsigned>(stored);
    }
}

TEST(QtReportView, IsReadOnlyUnwrappedAndMonospacedAtEightPoints)
{
    CQtReportView view;
    EXPECT_TRUE(view.isReadOnly());
    EXPECT_EQ(view.lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_FALSE(view.isUndoRedoEnabled());
    EXPECT_EQ(view.font().pointSize(), 8);
    EXPECT_TRUE(QFontInfo(view.font()).fixedPitch()) << view.font().family().toStdString();
    // The expected family depends on the machine's fonts: "Courier New" when it is installed,
    // otherwise the system's fixed-pitch font.
    const bool courier = QFontDatabase::families().contains(QStringLiteral("Courier New"), Qt::CaseInsensitive);
    const QString expected =
        courier ? QStringLiteral("Courier New") : QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    EXPECT_EQ(view.font().family(), expected);

    // A long line stays one line and makes the view scroll sideways.
    view.resize(200, 100);
    view.show();
    view.AppendReportText(std::wstring(500, L'x') + L"\r\n", C::Black);
    // Pending events run first, so the layout and the scroll bar's range are up to date before
    // they are read. A 500-character line cannot fit in 200 pixels, so the only way to show it
    // without wrapping is a horizontal scroll range above zero.
    QApplication::processEvents();
    EXPECT_EQ(view.document()->blockCount(), 2);
    EXPECT_EQ(view.document()->begin().layout()->lineCount(), 1);
    EXPECT_GT(view.horizontalScrollBar()->maximum(), 0);
}

TEST(QtReportView, CopyPutsTheSelectionWithItsLineBreaksOnTheClipboard)
{
    CQtReportView view;
    view.AppendReportText(L"Windows Firewall is on\r\n", C::Red);
    view.AppendReportText(L"caf\u00e9\r\n\r\nlast", C::Green);
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->clear();

    // An empty selection copies nothing. Copy returns false, and the clipboard cleared above stays
    // empty.
    view.SetSel(3, 3);
    EXPECT_FALSE(view.Copy());  // nothing selected
    EXPECT_EQ(ClipboardText(), L"");

    // A selection of (0, -1) takes everything. The copy keeps the "\r\n" breaks and the empty
    // line, and has no break after "last" because none was appended.
    view.SetSel(0, -1);
    ASSERT_TRUE(view.Copy());
    EXPECT_EQ(ClipboardText(),
              L"Windows Firewall is on\r\ncaf\u00e9\r\n\r\nlast");

    // A selection that starts inside a line and ends between CR and LF.
    view.SetSel(8, 23);
    ASSERT_TRUE(view.Copy());
    EXPECT_EQ(ClipboardText(), L"Firewall is on\r");
}

TEST(QtReportView, UsersOwnCopyKeepsTheReportsLineBreaks)
{
    CQtReportView view;
    view.AppendReportText(L"one\r\ntwo\r\n", C::Red);
    view.AppendReportText(L"three\n", C::Blue);
    // The document's own cursor selects from position 1, skipping the "o", to the end. Copying
    // then uses the widget's copy() rather than the view's Copy.
    QTextCursor cursor(view.document());
    cursor.setPosition(1);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    view.setTextCursor(cursor);
    QApplication::clipboard()->clear();
    view.copy();
    // Each line keeps the break it was appended with: "\r\n" for the first two lines and a bare
    // "\n" for the last.
    EXPECT_EQ(ClipboardText(),
              L"ne\r\ntwo\r\nthree\n");
}

TEST(QtReportView, WidgetSelectionFollowsOnceControlReturns)
{
    CQtReportView view;
    view.AppendReportText(L"first line\r\nsecond\r\n", C::Red);
    QApplication::processEvents();
    // characterCount includes the document's final paragraph separator, hence the minus one for
    // the caret at the end.
    EXPECT_EQ(view.textCursor().position(), view.document()->characterCount() - 1);  // the caret at the end
    // "first line" is 10 characters plus a two-character break, so "second" spans offsets 12 to
    // 18.
    view.SetSel(12, 18);  // "second", after a two-character break
    QApplication::processEvents();
    EXPECT_EQ(view.textCursor().selectedText(), QStringLiteral("second"));
}

}  // namespace
