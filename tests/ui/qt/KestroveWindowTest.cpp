// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/qt/KestroveWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/System.h"
#include "platform/fake/FakeSystem.h"
#include "report/ActivityTable.h"
#include "report/MarkedReportView.h"
#include "report/MarkupExport.h"
#include "report/MemoryReportView.h"
#include "report/ReportBuilder.h"
#include "sources/emulation/ReplaySource.h"
#include "sources/plain/PlainSource.h"
#include "sources/windows/WindowsSource.h"
#include "tests/report/TestListing.h"
#include "tests/report/ViewLines.h"
#include "ui/ControlIds.h"
#include "ui/DialogTemplate.h"
#include "ui/ReportBuilderLister.h"
#include "ui/qt/AboutDlg.h"
#include "ui/qt/DialogFont.h"
#include "ui/qt/QtReportView.h"

namespace {

using I = ControlId;

// Replay fixture written to processes.txt, with CRLF line ends. The last entry's description holds
// characters that are special in HTML and BBCode, and one line starts with "-- " instead of a
// path.
constexpr char kProcesses[] =
    "C:\\WINDOWS\\explorer.exe (Microsoft Corporation / Windows Explorer)\r\n"
    "C:\\Program Files\\Kaspersky Lab\\avp.exe (Kaspersky Lab / Kaspersky Anti-Virus)\r\n"
    "-- AntiVir Guard\r\n"
    "C:\\Program Files\\Zone Labs\\vsmon.exe (Zone Labs / TrueVector Internet Monitor)\r\n"
    "smss.exe\r\n"
    "app.exe (Some Company / <b>&[x]</b>)\r\n";
// Replay fixture for services.txt, one name per line.
constexpr char kServices[] = "TrueVector Internet Monitor\r\nSpooler\r\nAntiVir Guard\r\n";

// The report builder replaying the current directory's files (the program's listing
// with "emulation" on its command line), counting its runs and noting the cursor shown
// meanwhile. A test may give another source.
class CObservedLister : public IReportLister {
public:
    // With no source given, the builder uses m_replay. m_replay wraps m_windows and reads from
    // ".". Both are declared before m_builder, so they are constructed before the builder binds to
    // them.
    explicit CObservedLister(SnapshotSource* source = nullptr)
        : m_builder(source != nullptr ? *source : m_replay, BuiltInTables())
    {
    }

    std::vector<BackEnd> BackEnds() override { return m_builder.BackEnds(); }
    std::int32_t DefaultBackEnd() override { return m_builder.DefaultBackEnd(); }
    std::wstring UserName() override { return m_builder.UserName(); }

    // Counts the call, notes the override cursor in force (Arrow when there is none) and the
    // options, then hands the work to the real builder.
    std::wstring List(const ListOptions& options, std::wstring_view userName, ActivityTable& activity,
                      ReportView& view) override
    {
        ++calls;
        const QCursor* cursor = QApplication::overrideCursor();
        // Reading the cursor inside List shows whether the window had set the wait cursor for the
        // whole listing.
        cursors.push_back(cursor != nullptr ? cursor->shape() : Qt::ArrowCursor);
        lastOptions = options;
        return m_builder.List(options, userName, activity, view);
    }

    int calls = 0;
    std::vector<Qt::CursorShape> cursors;
    ListOptions lastOptions;

private:
    CWindowsSource m_windows;
    CReplaySource m_replay{m_windows, "."};
    CReportBuilderLister m_builder;
};

// Emulation fixtures in a directory of their own, which is the current one while
// the test runs.
class KestroveWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The same user name is passed to TestListing, so the window's report and the expected
        // report are built for the same user.
        m_fake.Core().SetUserName(L"tester");
        ASSERT_TRUE(m_dir.isValid());
        WriteFile("processes.txt", kProcesses);
        WriteFile("services.txt", kServices);
        m_previousDirectory = QDir::currentPath();
        // The fixtures are written first, then the temporary directory becomes current. The replay
        // source's "." then resolves to these files.
        ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
    }

    void TearDown() override
    {
        // Restoring the old directory keeps later tests from running inside a QTemporaryDir, which
        // deletes its directory when the fixture is destroyed.
        QDir::setCurrent(m_previousDirectory);
    }

    void WriteFile(const char* name, const char* text)
    {
        // The file is opened without QIODevice::Text, so the CRLF line ends are written byte for
        // byte.
        QFile file(m_dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    // The same listing into a memory view, as the window's view must show it.
    std::wstring ListIntoMemory(const ListOptions& options, ReportView& view)
    {
        ActivityTable activity;
        std::ostringstream messages;
        // The countText returned is what the window's ProcessCount field is expected to show for
        // the same options.
        return TestListing(options, L"tester", activity, true, view, messages).countText;
    }

    static QAbstractButton* Button(CKestroveWindow& window, int id)
    {
        // qobject_cast yields null when the control is not a button.
        return qobject_cast<QAbstractButton*>(window.Control(id));
    }

    static void ChooseMode(CKestroveWindow& window, int mode)
    {
        auto* modes = qobject_cast<QComboBox*>(window.Control(I::ListMode));
        ASSERT_NE(modes, nullptr);
        modes->setCurrentIndex(mode);
        // setCurrentIndex alone does not emit activated. Emitting it runs the window's handler as
        // a user's pick would, so the option controls get enabled or disabled for the mode.
        emit modes->activated(mode);  // as the user's choice in the list
    }

    static std::map<int, QRect> Geometries(CKestroveWindow& window)
    {
        std::map<int, QRect> rects;
        for (const int id : window.ChildIds()) {
            // Geometry is relative to the window, so the maps compare child placement only.
            rects[id] = window.Control(id)->geometry();
        }
        return rects;
    }

    // Waits until the window has taken the size asked for.
    static bool ResizeAndWait(CKestroveWindow& window, QSize size)
    {
        // The window manager may apply the resize later, so the size is polled for up to 100 waits
        // of 10 ms. Events are then processed so the resize handling runs before the caller reads
        // geometries.
        window.resize(size);
        for (int i = 0; i < 100 && window.size() != size; ++i) {
            QTest::qWait(10);
        }
        QApplication::processEvents();
        return window.size() == size;
    }

    static std::string ClipboardBytes()
    {
        // With no clipboard data the result is empty. Otherwise the raw text/plain bytes are
        // returned, so CRLF and the encoding are compared exactly.
        const QMimeData* mime = QApplication::clipboard()->mimeData();
        if (mime == nullptr) {
            return {};
        }
        const QByteArray bytes = mime->data(QStringLiteral("text/plain"));
        return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }

    // Members are built in declaration order. The fake system exists before the scope that
    // installs it, and both exist before the lister and any window the test creates.
    sys::CFakeSystem m_fake;
    sys::CScopedSystem m_scoped{m_fake};
    QTemporaryDir m_dir;
    QString m_previousDirectory;
    CObservedLister m_lister;
};

TEST_F(KestroveWindowTest, StartsWithTheTemplatesControlsAndASimpleReport)
{
    CKestroveWindow window(m_lister);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Kestrove"));
    EXPECT_FALSE(window.windowIcon().availableSizes().isEmpty());

    const DialogBaseUnits units = window.BaseUnits();
    // The window's client size is the template's 412 x 231 dialog units, converted with the
    // window's base units.
    EXPECT_EQ(window.size(), QSize(units.ToPixelsX(412), units.ToPixelsY(231)));
    const DialogTemplate& dialog = MainDialogTemplate();
    // The window has exactly one child per template item, so no control is added or missing.
    ASSERT_EQ(window.ChildIds().size(), dialog.items.size());
    for (const DialogItem& item : dialog.items) {
        QWidget* widget = window.Control(item.id);
        ASSERT_NE(widget, nullptr) << item.id;
        EXPECT_EQ(widget->objectName(), QString::number(item.id));
        const DialogRect rect = units.ToPixels(item.x, item.y, item.width, item.height);
        EXPECT_EQ(widget->pos(), QPoint(rect.left, rect.top)) << item.id;
        EXPECT_EQ(widget->width(), rect.width) << item.id;
        // Height is skipped for drop-down lists; width and position are still checked.
        if (item.kind != ControlKind::DropDownList) {
            EXPECT_EQ(widget->height(), rect.height) << item.id;
        }
        const QString text = QString::fromWCharArray(item.text);
        // Text is compared only for buttons and labels; other kinds of control carry no checked
        // caption.
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            EXPECT_EQ(button->text(), text) << item.id;
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
            EXPECT_EQ(label->text(), text) << item.id;
        }
    }
    // ListProcesses is the default button, which is what makes Return start a listing in the Enter
    // test.
    EXPECT_TRUE(qobject_cast<QPushButton*>(window.Control(I::ListProcesses))->isDefault());
    EXPECT_FALSE(qobject_cast<QPushButton*>(window.Control(I::CopyAll))->isDefault());
    EXPECT_EQ(window.Control(I::Report), &window.Report());

    // Two radio groups; the mark-up group holds its buttons in their group order.
    auto* bbcode = Button(window, I::BBCode);
    ASSERT_NE(bbcode->group(), nullptr);
    // The back-end buttons form a group separate from the mark-up buttons, and ShowPid belongs to
    // no group.
    EXPECT_NE(bbcode->group(), Button(window, I::UsePsapi)->group());
    EXPECT_EQ(Button(window, I::UsePsapi)->group(), Button(window, I::UseToolhelp)->group());
    for (const int id : {I::Html, I::TikiWiki, I::Plain}) {
        EXPECT_EQ(Button(window, id)->group(), bbcode->group()) << id;
    }
    EXPECT_EQ(Button(window, I::ShowPid)->group(), nullptr);

    auto* modes = qobject_cast<QComboBox*>(window.Control(I::ListMode));
    // The combo offers exactly the five names of kListModeNames, in that order.
    ASSERT_EQ(modes->count(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(modes->itemText(i), QString::fromWCharArray(kListModeNames[i]));
    }
    EXPECT_EQ(modes->currentIndex(), 0);

    // Simple: VersionInfo checked, every option disabled, BBCode, copy enabled.
    for (const int id : {I::ShowPid, I::ShowParentPid, I::VersionInfo, I::ShowCommand, I::Activity, I::HideSystem,
                         I::HideUser, I::HideWindows, I::HideOwn}) {
        EXPECT_FALSE(window.Control(id)->isEnabled()) << id;
        // In Simple mode only VersionInfo is checked.
        EXPECT_EQ(Button(window, id)->isChecked(), id == I::VersionInfo) << id;
    }
    EXPECT_TRUE(bbcode->isChecked());
    EXPECT_TRUE(window.Control(I::CopyAll)->isEnabled());
    EXPECT_TRUE(Button(window, I::UseToolhelp)->isChecked());
    EXPECT_FALSE(Button(window, I::UsePsapi)->isChecked());
    EXPECT_EQ(qobject_cast<QLineEdit*>(window.Control(I::ProcessCount))->text(), QStringLiteral("n.a."));

    // The first report, built during initialisation under the wait cursor.
    ASSERT_EQ(m_lister.calls, 1);
    // The constructor's single listing ran under the wait cursor, and no override cursor is left
    // afterwards.
    EXPECT_EQ(m_lister.cursors.at(0), Qt::WaitCursor);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    CMemoryReportView expected;
    // The same options are rebuilt into a memory view, and both lines and colours must match.
    ListIntoMemory(m_lister.lastOptions, expected);
    EXPECT_EQ(ReadViewLines(window.Report()), ReadViewLines(expected));
    EXPECT_EQ(window.Report().GetLine(0), L"Windows Firewall is on");
}

TEST_F(KestroveWindowTest, ASystemWithOneBackEndShowsOnlyItsButtonNamedForIt)
{
    // Linux lists with procfs alone: one button, named for what it reads, checked; the
    // Windows back ends are not offered.
    CPlainSource source;
    // A single back end with id 1, flagged true, stands for a system with only one way to list.
    source.BackEndList() = {{1, "procfs", L"Use procfs", true}};
    CObservedLister lister(&source);
    CKestroveWindow window(lister);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(Button(window, I::UsePsapi)->text(), QStringLiteral("Use procfs"));
    EXPECT_TRUE(Button(window, I::UsePsapi)->isVisible());
    EXPECT_TRUE(Button(window, I::UsePsapi)->isChecked());
    EXPECT_FALSE(Button(window, I::UseToolhelp)->isVisible());
    // The window passes the only back end's id on to the builder as the enumeration method.
    EXPECT_EQ(lister.lastOptions.enumMethod, 1);
}

TEST_F(KestroveWindowTest, ListsEveryModeIntoTheViewWithItsColours)
{
    CKestroveWindow window(m_lister);
    auto* count = qobject_cast<QLineEdit*>(window.Control(I::ProcessCount));
    for (int mode = 0; mode < 5; ++mode) {
        ChooseMode(window, mode);
        // ShowPid is checked only in mode 1, and showPid must be 1 only in mode 1.
        Button(window, I::ShowPid)->setChecked(mode == 1);  // reaches the builder only when enabled or not
        Button(window, I::ListProcesses)->click();
        const ListOptions& options = m_lister.lastOptions;
        EXPECT_EQ(options.listMode, mode);
        // Flags derive from the mode: 0 is simple, 2 and 4 are services, 3 is modules.
        EXPECT_EQ(options.simple, mode == 0 ? 1 : 0);
        EXPECT_EQ(options.modulesMode, mode == 3 ? 1 : 0);
        EXPECT_EQ(options.servicesMode, mode == 2 || mode == 4 ? 1 : 0);
        EXPECT_EQ(options.showPid, mode == 1 ? 1 : 0);

        CMemoryReportView expected;
        const std::wstring expectedCount = ListIntoMemory(options, expected);
        const std::vector<ViewLine> lines = ReadViewLines(window.Report());
        EXPECT_EQ(lines, ReadViewLines(expected)) << "mode " << mode;
        EXPECT_EQ(count->text().toStdWString(), expectedCount) << "mode " << mode;
        // The report must have at least three lines: the red firewall line and at least one other
        // line that is not black.
        ASSERT_GE(lines.size(), 3u) << "mode " << mode;
        EXPECT_EQ(lines[0], (ViewLine{L"Windows Firewall is on", ReportColor::Red})) << "mode " << mode;
        // Something besides the firewall was recognised and coloured.
        bool otherColour = false;
        for (std::size_t i = 1; i < lines.size(); ++i) {
            otherColour = otherColour || lines[i].colour != ReportColor::Black;
        }
        EXPECT_TRUE(otherColour) << "mode " << mode;
    }
    // The loop ends in mode 4, whose count field shows "n.a.".
    EXPECT_EQ(count->text(), QStringLiteral("n.a."));  // Services only
    // Six calls: one from the constructor and one per mode.
    EXPECT_EQ(m_lister.calls, 6);
}

TEST_F(KestroveWindowTest, CopiesTheReportInEachFormAsBytes)
{
    CKestroveWindow window(m_lister);
    // The copies below all use the mode 2 report.
    ChooseMode(window, 2);
    Button(window, I::ListProcesses)->click();
    // Marked as the window marks it, so that the export keeps the names' mark-up out.
    CMemoryReportView expectedText;
    // The marked view wraps expectedText, so one listing fills both. Plain is checked against the
    // raw text; the other forms are checked against the marked rendering.
    CMarkedReportView expected(expectedText);
    ListIntoMemory(m_lister.lastOptions, expected);

    struct Case {
        int button;
        MarkupFormat format;
        std::string firstLine;
    };
    const Case cases[] = {
        {I::Html, MarkupFormat::Html, "<span style=\"color:#FF0000\">Windows Firewall is on</span><p>\r\n"},
        {I::Plain, MarkupFormat::Plain, "Windows Firewall is on\r\n"},
        {I::TikiWiki, MarkupFormat::TikiWiki, "~~#FF0000:Windows Firewall is on~~\r\n"},
        {I::BBCode, MarkupFormat::BBCode, "[color=#FF0000]Windows Firewall is on[/color]\r\n"},
    };
    for (const auto& c : cases) {
        QApplication::clipboard()->clear();
        // Choosing the format radio first makes CopyAll export in that format.
        Button(window, c.button)->click();
        Button(window, I::CopyAll)->click();
        const std::string bytes = ClipboardBytes();
        const std::string want = c.format == MarkupFormat::Plain
                                     ? QString::fromStdWString(expectedText.Text()).toUtf8().toStdString()
                                     : RenderMarkupBytes(expected, c.format);
        EXPECT_EQ(bytes, want) << c.button;
        EXPECT_EQ(bytes.substr(0, c.firstLine.size()), c.firstLine) << c.button;
        // The copy must go beyond its first line, so one line alone would not pass.
        EXPECT_GT(bytes.size(), c.firstLine.size() + 100) << c.button;
        // The radio choice is stored in the window logic as the format's enum value.
        EXPECT_EQ(window.Logic().m_markupFormat, static_cast<int>(c.format));
    }
    // Plain keeps the report's empty lines and its line breaks as they are.
    EXPECT_NE(QString::fromStdWString(expectedText.Text()).toUtf8().indexOf("\r\n"), -1);
}

TEST_F(KestroveWindowTest, ResizeMovesTheColumnsAndStretchesTheReport)
{
    CKestroveWindow window(m_lister);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QSize start = window.size();
    const auto before = Geometries(window);

    // The width grows by 40: Stretch widens, Right and RightAndDown shift right, and the rest stay
    // put.
    ASSERT_TRUE(ResizeAndWait(window, start + QSize(40, 0)));
    auto after = Geometries(window);
    for (const auto& [id, rect] : before) {
        QRect want = rect;
        switch (ResizeClassOf(id)) {
        case ResizeClass::Stretch:
            want.setWidth(rect.width() + 40);
            break;
        case ResizeClass::RightAndDown:
        case ResizeClass::Right:
            want.translate(40, 0);
            break;
        default:
            break;
        }
        EXPECT_EQ(after.at(id), want) << "wider, control " << id;
    }
    EXPECT_EQ(after.at(I::ListProcesses), before.at(I::ListProcesses));

    // The expectations start from the widened state in "after", so only the extra 30 pixels of
    // height apply.
    ASSERT_TRUE(ResizeAndWait(window, start + QSize(40, 30)));
    const auto taller = Geometries(window);
    for (const auto& [id, rect] : after) {
        QRect want = rect;
        switch (ResizeClassOf(id)) {
        case ResizeClass::Stretch:
            want.setHeight(rect.height() + 30);
            break;
        case ResizeClass::RightAndDown:
        case ResizeClass::Down:
            want.translate(0, 30);
            break;
        default:
            break;
        }
        EXPECT_EQ(taller.at(id), want) << "taller, control " << id;
    }
    // Back to the start: everything is where it began.
    ASSERT_TRUE(ResizeAndWait(window, start));
    // Returning to the start size restores every geometry exactly, so no error builds up over
    // repeated moves.
    EXPECT_EQ(Geometries(window), before);
}

TEST_F(KestroveWindowTest, CannotBeMadeSmallerThanTheMinimum)
{
    CKestroveWindow window(m_lister);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The frame is the difference between the outer and inner sizes. The minimum client size plus
    // the frame must come to 625 x 400.
    const QSize frame = window.frameGeometry().size() - window.geometry().size();
    EXPECT_EQ(window.minimumSize() + frame, QSize(625, 400));
    // A request below the minimum must leave the outer size at least 625 x 400 after a short wait.
    window.resize(300, 200);
    QTest::qWait(50);
    EXPECT_GE(window.frameGeometry().width(), 625);
    EXPECT_GE(window.frameGeometry().height(), 400);
    // The report view is still inside the window, and the bottom row below it.
    const QRect report = window.Control(I::Report)->geometry();
    EXPECT_LE(report.bottom(), window.Control(I::ListProcesses)->geometry().top());
    EXPECT_LE(window.Control(I::Exit)->geometry().right(), window.width());
}

TEST_F(KestroveWindowTest, MinimiseAndRestoreLeaveEveryControlInPlace)
{
    CKestroveWindow window(m_lister);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The odd increments 17 and 9 give a stored rectangle that differs from the initial one.
    ASSERT_TRUE(ResizeAndWait(window, window.size() + QSize(17, 9)));
    const auto before = Geometries(window);
    const DialogRect previous = window.Logic().Layout().PreviousRect();
    window.showMinimized();
    QTest::qWait(20);
    EXPECT_TRUE(window.isMinimized());
    // Minimising must not replace the stored rectangle, or the restore would move controls by the
    // difference.
    EXPECT_EQ(window.Logic().Layout().PreviousRect(), previous);
    window.showNormal();
    QTest::qWait(20);
    EXPECT_FALSE(window.isMinimized());
    EXPECT_EQ(Geometries(window), before);
}

TEST_F(KestroveWindowTest, EnterListsAndEscapeEnds)
{
    CKestroveWindow window(m_lister);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Return activates the default ListProcesses, giving a second call made under the wait cursor.
    QTest::keyClick(&window, Qt::Key_Return);
    EXPECT_EQ(m_lister.calls, 2);
    EXPECT_EQ(m_lister.cursors.back(), Qt::WaitCursor);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // Keypad Enter also lists.
    QTest::keyClick(&window, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(m_lister.calls, 3);

    // With the focus on another push button, Enter presses that one instead.
    window.activateWindow();
    // The window must be active for setFocus to take, since Enter goes to the focused push button.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QApplication::clipboard()->clear();
    window.Control(I::CopyAll)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(&window, Qt::Key_Return);
    EXPECT_EQ(m_lister.calls, 3);
    // CopyAll ran without a new listing, and BBCode is still the chosen format.
    EXPECT_EQ(ClipboardBytes().substr(0, 15), "[color=#FF0000]");
    window.Control(I::ListProcesses)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(&window, Qt::Key_Return);
    EXPECT_EQ(m_lister.calls, 4);

    // Escape rejects the dialog and hides it.
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.result(), QDialog::Rejected);
}

TEST_F(KestroveWindowTest, ExitAndTheCloseBoxEndTheDialog)
{
    {
        CKestroveWindow window(m_lister);
        window.show();
        Button(window, I::Exit)->click();
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(window.result(), QDialog::Accepted);
    }
    {
        CKestroveWindow window(m_lister);
        window.show();
        // The result is set to Accepted first, so reading Rejected afterwards shows that the close
        // box itself rejected.
        window.setResult(QDialog::Accepted);
        EXPECT_TRUE(window.close());
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(window.result(), QDialog::Rejected);
    }
}

// Closes the About box once it runs, noting what it showed.
struct AboutWatch {
    void Arm()
    {
        // The zero-delay timer fires inside the modal event loop of the About box that opens next.
        // It records the title, label texts and button texts, then clicks the button named "1" to
        // close the box. If no CAboutDlg is the active modal widget, nothing is recorded.
        QTimer::singleShot(0, [this] {
            auto* about = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget());
            if (about == nullptr) {
                return;
            }
            title = about->windowTitle();
            for (const QLabel* label : about->findChildren<QLabel*>()) {
                texts << label->text();
            }
            for (QPushButton* button : about->findChildren<QPushButton*>()) {
                texts << button->text();
                if (button->objectName() == QStringLiteral("1")) {
                    button->click();
                }
            }
        });
    }
    QString title;
    QStringList texts;
};

TEST_F(KestroveWindowTest, AboutBoxOpensFromF1AndTheContextMenu)
{
    CKestroveWindow window(m_lister);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    AboutWatch fromKey;
    fromKey.Arm();
    QTest::keyClick(&window, Qt::Key_F1);
    EXPECT_EQ(fromKey.title, QStringLiteral("About Kestrove"));
    EXPECT_TRUE(fromKey.texts.contains(QStringLiteral("Kestrove Version 1.1.3"))) << fromKey.texts.join('|').toStdString();
    EXPECT_TRUE(fromKey.texts.contains(QStringLiteral("OK")));

    AboutWatch fromMenu;
    QString menuText;
    // The popup menu blocks the event send below, so this timer picks its first entry. It arms the
    // About watch first, so that watch's timer runs in the About box's own loop.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr || menu->actions().isEmpty()) {
            return;
        }
        menuText = menu->actions().first()->text();
        fromMenu.Arm();
        menu->actions().first()->trigger();
        menu->close();
    });
    // A point near the bottom-right corner is inside the window, in window coordinates, with the
    // matching global position.
    const QPoint inside(window.width() - 5, window.height() - 5);
    QContextMenuEvent event(QContextMenuEvent::Mouse, inside, window.mapToGlobal(inside));
    QApplication::sendEvent(&window, &event);
    EXPECT_EQ(menuText, QStringLiteral("&About Kestrove..."));
    EXPECT_EQ(fromMenu.title, QStringLiteral("About Kestrove"));
    // Closing the About box from the menu leaves the main window open.
    EXPECT_TRUE(window.isVisible());
}

TEST_F(KestroveWindowTest, AboutBoxFollowsItsTemplate)
{
    CAboutDlg about;
    const DialogTemplate& dialog = AboutDialogTemplate();
    // Base units come from the About box's own font, not the main window's.
    const DialogBaseUnits units = BaseUnitsOf(about.font());
    EXPECT_EQ(about.size(), QSize(units.ToPixelsX(dialog.width), units.ToPixelsY(dialog.height)));
    ASSERT_EQ(dialog.items.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        const DialogItem& item = dialog.items[static_cast<std::size_t>(i)];
        QWidget* widget = about.Item(i);
        ASSERT_NE(widget, nullptr) << i;
        const DialogRect rect = units.ToPixels(item.x, item.y, item.width, item.height);
        EXPECT_EQ(widget->pos(), QPoint(rect.left, rect.top)) << i;
    }
    // The version line is shown as written, an ampersand would not be taken as a mnemonic.
    auto* version = qobject_cast<QLabel*>(about.Item(1));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->text(), QStringLiteral("Kestrove Version 1.1.3"));
    // Plain text format keeps an ampersand literal.
    EXPECT_EQ(version->textFormat(), Qt::PlainText);
    EXPECT_TRUE(qobject_cast<QPushButton*>(about.Item(3))->isDefault());
    // The last item's text holds exactly one line break.
    EXPECT_EQ(qobject_cast<QLabel*>(about.Item(4))->text().count('\n'), 1);
}

}  // namespace
