// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/win32/KestroveWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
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
#include "sources/windows/WindowsSource.h"
#include "tests/report/TestListing.h"
#include "tests/report/ViewLines.h"
#include "tests/ui/win32/WindowTestSupport.h"
#include "ui/ControlIds.h"
#include "ui/DialogTemplate.h"
#include "ui/ReportBuilderLister.h"
#include "ui/ResizeLayout.h"

namespace {

using I = ControlId;

// Process lines replayed by the emulation folder. They include a name with no description, a "-- "
// continuation line, and a description holding characters that are special in HTML and BBCode.
constexpr char kProcesses[] =
    "C:\\WINDOWS\\explorer.exe (Microsoft Corporation / Windows Explorer)\r\n"
    "C:\\Program Files\\Kaspersky Lab\\avp.exe (Kaspersky Lab / Kaspersky Anti-Virus)\r\n"
    "-- AntiVir Guard\r\n"
    "C:\\Program Files\\Zone Labs\\vsmon.exe (Zone Labs / TrueVector Internet Monitor)\r\n"
    "smss.exe\r\n"
    "app.exe (Some Company / <b>&[x]</b>)\r\n";
// The services listing, one name per CRLF-terminated line. Two of the names also appear in the
// process lines above.
constexpr char kServices[] = "TrueVector Internet Monitor\r\nSpooler\r\nAntiVir Guard\r\n";

// The report builder replaying the current directory's files (the program's listing
// with "emulation" on its command line), counting its runs and noting the cursor
// shown meanwhile.
class CObservedLister : public IReportLister {
public:
    // These three calls pass straight to the wrapped builder; only List is observed.
    std::vector<BackEnd> BackEnds() override { return m_builder.BackEnds(); }
    std::int32_t DefaultBackEnd() override { return m_builder.DefaultBackEnd(); }
    std::wstring UserName() override { return m_builder.UserName(); }

    std::wstring List(const ListOptions& options, std::wstring_view userName, ActivityTable& activity,
                      ReportView& view) override
    {
        // Each run is counted, and the cursor shown at that moment is recorded so tests can
        // require the wait cursor. The options are copied so a test can rebuild the same listing
        // into a memory view.
        ++calls;
        cursors.push_back(::GetCursor());
        lastOptions = options;
        return m_builder.List(options, userName, activity, view);
    }

    int calls = 0;
    std::vector<HCURSOR> cursors;
    ListOptions lastOptions;

private:
    // Members are built in declaration order. The windows source therefore exists before the
    // replay source takes it, and the replay source exists before the builder takes it. Reordering
    // these three lines would hand each one an unconstructed reference.
    CWindowsSource m_windows;
    CReplaySource m_replay{m_windows, "."};
    CReportBuilderLister m_builder{m_replay, BuiltInTables()};
};

// The messages the report's control is sent from outside, noted through a subclass of
// it while the object lives: the view's messages, not the control's painting.
class CControlMessages {
public:
    struct Sent {
        UINT message;
        WPARAM wParam;
        HCURSOR cursor;  // the cursor shown as it came
    };

    // A window procedure receives no user pointer, so the static s_current is how Proc finds this
    // object. Because it is a single static, only one instance may be alive at a time.
    explicit CControlMessages(HWND control) : m_control(control)
    {
        s_current = this;
        m_original = reinterpret_cast<WNDPROC>(
            ::SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CControlMessages::Proc)));
    }
    // The original procedure is put back before s_current is cleared, so no message can reach Proc
    // with a null self.
    ~CControlMessages()
    {
        ::SetWindowLongPtrW(m_control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_original));
        s_current = nullptr;
    }
    CControlMessages(const CControlMessages&) = delete;
    CControlMessages& operator=(const CControlMessages&) = delete;

    int Count(UINT message) const
    {
        int count = 0;
        for (const Sent& each : sent) {
            count += each.message == message ? 1 : 0;
        }
        return count;
    }

    std::vector<Sent> sent;

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        CControlMessages* self = s_current;
        // Only the view's traffic is kept: redraw switching, text reads, copies, and the range
        // from WM_USER to WM_USER+0x1FF where the rich edit's EM_ messages lie. Painting and input
        // messages fall outside these and are not recorded. Every message, recorded or not, is
        // still forwarded to the original procedure.
        if (message == WM_SETREDRAW || message == WM_GETTEXT || message == WM_COPY ||
            (message >= WM_USER && message < WM_USER + 0x200)) {
            self->sent.push_back({message, wParam, ::GetCursor()});
        }
        return ::CallWindowProcW(self->m_original, window, message, wParam, lParam);
    }

    static inline CControlMessages* s_current = nullptr;
    HWND m_control;
    WNDPROC m_original = nullptr;
};

class KestroveWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fake system reports the same user name that ListIntoMemory passes to the listing, so
        // both listings agree.
        m_fake.Core().SetUserName(L"tester");
    }

    // The same listing into a memory view, as the window's view must show it.
    static std::wstring ListIntoMemory(const ListOptions& options, ReportView& view)
    {
        ActivityTable activity;
        std::ostringstream messages;
        // A fresh activity table is used for each call, and the diagnostic text written to
        // messages is discarded. The count text returned is what the window's count box should
        // then show.
        return TestListing(options, L"tester", activity, true, view, messages).countText;
    }

    // Opens the window as the program does, without its modal loop.
    static HWND Open(CKestroveWindow& window)
    {
        HWND dialog = window.Create();
        // Pumping lets the messages queued during creation run, including the first listing,
        // before the test looks at the window.
        PumpMessages(dialog);
        return dialog;
    }

    // BM_CLICK makes the button notify the dialog. The pump then runs anything the handler posted.
    static void Click(CKestroveWindow& window, int id)
    {
        ::SendMessageW(window.Item(id), BM_CLICK, 0, 0);
        PumpMessages(window.Window());
    }

    // The user's choice in the mode box: the selection and its notification.
    static void ChooseMode(CKestroveWindow& window, int mode)
    {
        // CB_SETCURSEL does not notify the parent. The test therefore sends the CBN_SELCHANGE
        // command itself, as the combo box would on a user's choice.
        HWND modes = window.Item(I::ListMode);
        ::SendMessageW(modes, CB_SETCURSEL, static_cast<WPARAM>(mode), 0);
        ::SendMessageW(window.Window(), WM_COMMAND, MAKEWPARAM(I::ListMode, CBN_SELCHANGE),
                       reinterpret_cast<LPARAM>(modes));
    }

    static std::wstring Text(HWND window)
    {
        // Texts longer than 255 characters come back truncated; the window's captions and labels
        // used here are short.
        wchar_t text[256] = {};
        ::GetWindowTextW(window, text, 256);
        return text;
    }

    static std::wstring ClassOf(HWND window)
    {
        wchar_t name[64] = {};
        ::GetClassNameW(window, name, 64);
        return name;
    }

    static DialogRect Outer(HWND window)
    {
        RECT r;
        ::GetWindowRect(window, &r);
        // Screen coordinates, turned into left, top, width and height.
        return {r.left, r.top, r.right - r.left, r.bottom - r.top};
    }

    static std::map<int, DialogRect> Geometries(CKestroveWindow& window)
    {
        std::map<int, DialogRect> rects;
        for (const int id : window.ChildIds()) {
            rects[id] = window.ChildRect(id);
        }
        return rects;
    }

    // SWP_NOMOVE keeps the position, so only the outer size changes. Pumping lets the resulting
    // size messages rearrange the controls.
    static void Resize(CKestroveWindow& window, int width, int height)
    {
        ::SetWindowPos(window.Window(), nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        PumpMessages(window.Window());
    }

    // The focus moved to a control as the Tab key moves it, through the dialog manager
    // (which makes a push button that takes the focus the default one meanwhile).
    static void FocusOn(CKestroveWindow& window, int id)
    {
        ::SendMessageW(window.Window(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(window.Item(id)), TRUE);
        // A TRUE lParam makes wParam the handle of the control to focus, rather than a
        // next/previous flag.
        PumpMessages(window.Window());
    }

    // A key pressed on the focused control, through the dialog manager.
    static void PressKey(CKestroveWindow& window, WPARAM key)
    {
        // The keys are posted rather than sent, so they pass through the message loop where the
        // dialog manager turns Enter, Escape and F1 into commands. lParam 1 is a repeat count of
        // one. 0xC0000001 adds the previous-state and transition bits a key release carries.
        HWND focus = ::GetFocus();
        ::PostMessageW(focus != nullptr ? focus : window.Window(), WM_KEYDOWN, key, 1);
        ::PostMessageW(focus != nullptr ? focus : window.Window(), WM_KEYUP, key, 0xC0000001);
        PumpMessages(window.Window());
    }

    // Members are built in this order. m_scoped installs the fake system before the emulation
    // folder and the lister are constructed, and is removed after they are destroyed.
    CRichEditLibrary m_richEdit;
    sys::CFakeSystem m_fake;
    sys::CScopedSystem m_scoped{m_fake};
    CEmulationFolder m_folder{kProcesses, kServices};
    CObservedLister m_lister;
    HINSTANCE m_instance = ::GetModuleHandleW(nullptr);
};

// The window class and style bits that a template item's kind stands for.
struct KindShape {
    const wchar_t* className;
    // The style is masked with typeMask and must then equal typeBits.
    DWORD typeBits;  // the style's low bits that tell the control's type
    DWORD typeMask;
};

KindShape ShapeOf(ControlKind kind)
{
    switch (kind) {
    case ControlKind::RadioButton: return {L"Button", BS_AUTORADIOBUTTON, BS_TYPEMASK};
    case ControlKind::CheckBox: return {L"Button", BS_AUTOCHECKBOX, BS_TYPEMASK};
    case ControlKind::PushButton: return {L"Button", BS_PUSHBUTTON, BS_TYPEMASK};
    case ControlKind::DefaultPushButton: return {L"Button", BS_DEFPUSHBUTTON, BS_TYPEMASK};
    case ControlKind::StaticText: return {L"Static", SS_LEFT, SS_TYPEMASK};
    case ControlKind::Icon: return {L"Static", SS_ICON, SS_TYPEMASK};
    // ES_MULTILINE is in the mask but not in the bits, so a read-only edit must be single-line.
    case ControlKind::ReadOnlyEdit: return {L"Edit", ES_READONLY | ES_AUTOHSCROLL, ES_READONLY | ES_AUTOHSCROLL | ES_MULTILINE};
    // The combo box keeps its type in the style's two low bits.
    case ControlKind::DropDownList: return {L"ComboBox", CBS_DROPDOWNLIST, 0x3};
    case ControlKind::RichText:
        return {L"RichEdit20W", ES_MULTILINE | ES_READONLY | ES_AUTOHSCROLL | ES_AUTOVSCROLL,
                ES_MULTILINE | ES_READONLY | ES_AUTOHSCROLL | ES_AUTOVSCROLL};
    }
    // An unknown kind gives an empty class name, which no real control has, so the class
    // comparison fails instead of passing.
    return {L"", 0, 0};
}

// Every item of a template where its dialog units put it, with its kind, text and
// group, tab-stop and disabled bits, in the template's order.
void ExpectItemsOfTemplate(HWND dialog, const DialogTemplate& dialogTemplate)
{
    std::vector<HWND> children;
    for (HWND child = ::GetWindow(dialog, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
        children.push_back(child);
    }
    // The comparison pairs children with items by sibling order. A different number of children
    // stops the check before any pairing.
    ASSERT_EQ(children.size(), dialogTemplate.items.size());
    for (std::size_t i = 0; i < children.size(); ++i) {
        const DialogItem& item = dialogTemplate.items[i];
        HWND child = children[i];
        EXPECT_EQ(::GetDlgCtrlID(child), item.id) << i;
        // The dialog manager converts the position and the size apart, each rounded.
        RECT units{item.x, item.y, item.width, item.height};
        // MapDialogRect converts each of the four fields on its own. Putting x, y, width and
        // height in them gives the pixel position and size each rounded separately, as the dialog
        // manager rounds them. Converting a right edge of x plus width could differ by one.
        ASSERT_TRUE(::MapDialogRect(dialog, &units));
        RECT actual;
        ::GetWindowRect(child, &actual);
        ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&actual), 2);
        EXPECT_EQ(actual.left, units.left) << item.id;
        EXPECT_EQ(actual.top, units.top) << item.id;
        if (item.kind != ControlKind::Icon) {  // an icon control takes its icon's size
            EXPECT_EQ(actual.right - actual.left, units.right) << item.id;
        }
        if (item.kind != ControlKind::DropDownList && item.kind != ControlKind::Icon) {
            EXPECT_EQ(actual.bottom - actual.top, units.bottom) << item.id;  // a closed list is lower than its template
        }
        const KindShape shape = ShapeOf(item.kind);
        wchar_t className[64] = {};
        ::GetClassNameW(child, className, 64);
        EXPECT_EQ(_wcsicmp(className, shape.className), 0) << item.id;
        const auto style = static_cast<DWORD>(::GetWindowLongPtrW(child, GWL_STYLE));
        EXPECT_EQ(style & shape.typeMask, shape.typeBits) << item.id;
        EXPECT_EQ((style & WS_GROUP) != 0, item.group) << item.id;
        if (item.kind == ControlKind::RadioButton) {
            // Checking a radio button gives it the group's tab stop, as the system does.
            EXPECT_EQ((style & WS_TABSTOP) != 0,
                      item.tabStop || ::SendMessageW(child, BM_GETCHECK, 0, 0) == BST_CHECKED)
                << item.id;
        } else {
            EXPECT_EQ((style & WS_TABSTOP) != 0, item.tabStop) << item.id;
        }
        // The count box shows the first listing's count by now.
        if (item.kind != ControlKind::RichText && item.kind != ControlKind::DropDownList &&
            item.kind != ControlKind::Icon && item.kind != ControlKind::ReadOnlyEdit) {
            // Buttons and static texts must show the template's text exactly. Edits, lists, icons
            // and the rich text are skipped because their text is not the template's.
            wchar_t text[128] = {};
            ::GetWindowTextW(child, text, 128);
            EXPECT_EQ(std::wstring(text), item.text) << item.id;
        }
    }
}

TEST_F(KestroveWindowTest, OpensWithTemplate102sControlsAndASimpleReport)
{
    CKestroveWindow window(m_instance, m_lister);
    HWND dialog = Open(window);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Text(dialog), L"Kestrove");
    const auto style = static_cast<DWORD>(::GetWindowLongPtrW(dialog, GWL_STYLE));
    // The dialog must be a visible, captioned, resizable popup with a system menu, and have
    // neither minimise nor maximise box.
    EXPECT_EQ(style & (WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_VISIBLE),
              static_cast<DWORD>(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_VISIBLE));
    EXPECT_EQ(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0u);
    // WS_EX_APPWINDOW gives the dialog its own taskbar button.
    EXPECT_NE(::GetWindowLongPtrW(dialog, GWL_EXSTYLE) & WS_EX_APPWINDOW, 0);

    const DialogTemplate& dialogTemplate = MainDialogTemplate();
    // The template's size in dialog units, converted to pixels, must be the dialog's client size.
    RECT client{0, 0, dialogTemplate.width, dialogTemplate.height};
    ASSERT_TRUE(::MapDialogRect(dialog, &client));
    RECT actualClient;
    ::GetClientRect(dialog, &actualClient);
    EXPECT_EQ(actualClient.right, client.right);
    EXPECT_EQ(actualClient.bottom, client.bottom);
    ExpectItemsOfTemplate(dialog, dialogTemplate);
    // DM_GETDEFID returns the default button's id in the low word and DC_HASDEFID in the high
    // word.
    EXPECT_EQ(::SendMessageW(dialog, DM_GETDEFID, 0, 0), MAKELRESULT(I::ListProcesses, DC_HASDEFID));
    EXPECT_EQ(::GetFocus(), window.Item(I::ListProcesses));

    HWND modes = window.Item(I::ListMode);
    ASSERT_EQ(::SendMessageW(modes, CB_GETCOUNT, 0, 0), 5);
    for (int i = 0; i < 5; ++i) {
        wchar_t name[64] = {};
        ::SendMessageW(modes, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(name));
        EXPECT_EQ(std::wstring(name), kListModeNames[i]);
    }
    EXPECT_EQ(::SendMessageW(modes, CB_GETCURSEL, 0, 0), 0);

    // Simple: VersionInfo checked, every option disabled, BBCode, copy enabled.
    for (const int id : {I::ShowPid, I::ShowParentPid, I::VersionInfo, I::ShowCommand, I::Activity, I::HideSystem,
                         I::HideUser, I::HideWindows, I::HideOwn}) {
        EXPECT_FALSE(::IsWindowEnabled(window.Item(id))) << id;
        EXPECT_EQ(::IsDlgButtonChecked(dialog, id), id == I::VersionInfo ? BST_CHECKED : BST_UNCHECKED) << id;
    }
    EXPECT_EQ(::IsDlgButtonChecked(dialog, I::BBCode), BST_CHECKED);
    EXPECT_TRUE(::IsWindowEnabled(window.Item(I::CopyAll)));
    EXPECT_EQ(::IsDlgButtonChecked(dialog, I::UseToolhelp), BST_CHECKED);
    EXPECT_EQ(::IsDlgButtonChecked(dialog, I::UsePsapi), BST_UNCHECKED);
    EXPECT_EQ(Text(window.Item(I::ProcessCount)), L"n.a.");

    // The first report, built during initialisation under the wait cursor.
    ASSERT_EQ(m_lister.calls, 1);
    // The first listing ran under the wait cursor, and the normal cursor is back once it ends.
    EXPECT_EQ(m_lister.cursors.at(0), SystemWaitCursor());
    EXPECT_NE(::GetCursor(), SystemWaitCursor());
    CMemoryReportView expected;
    ListIntoMemory(m_lister.lastOptions, expected);
    EXPECT_EQ(ReadViewLines(window.Report()), ReadViewLines(expected));
    EXPECT_EQ(window.Report().GetLine(0), L"Windows Firewall is on");
}

TEST_F(KestroveWindowTest, ListsEveryModeIntoTheRichEditWithItsColoursAndCount)
{
    CKestroveWindow window(m_instance, m_lister);
    HWND dialog = Open(window);
    // Each mode is chosen and then listed. ShowPid is checked only in mode 1, and it reaches the
    // options only there.
    for (int mode = 0; mode < 5; ++mode) {
        ChooseMode(window, mode);
        ::CheckDlgButton(dialog, I::ShowPid, mode == 1 ? BST_CHECKED : BST_UNCHECKED);
        Click(window, I::ListProcesses);
        const ListOptions& options = m_lister.lastOptions;
        EXPECT_EQ(options.listMode, mode);
        // The expected flags: mode 0 is the simple listing, mode 3 lists modules, and modes 2 and
        // 4 list services.
        EXPECT_EQ(options.simple, mode == 0 ? 1 : 0);
        EXPECT_EQ(options.modulesMode, mode == 3 ? 1 : 0);
        EXPECT_EQ(options.servicesMode, mode == 2 || mode == 4 ? 1 : 0);
        EXPECT_EQ(options.showPid, mode == 1 ? 1 : 0);

        CMemoryReportView expected;
        const std::wstring expectedCount = ListIntoMemory(options, expected);
        const std::vector<ViewLine> lines = ReadViewLines(window.Report());
        EXPECT_EQ(lines, ReadViewLines(expected)) << "mode " << mode;
        EXPECT_EQ(Text(window.Item(I::ProcessCount)), expectedCount) << "mode " << mode;
        ASSERT_GE(lines.size(), 3u) << "mode " << mode;
        EXPECT_EQ(lines[0], (ViewLine{L"Windows Firewall is on", ReportColor::Red})) << "mode " << mode;
        // At least one line after the red first line must have a colour other than black.
        bool otherColour = false;
        for (std::size_t i = 1; i < lines.size(); ++i) {
            otherColour = otherColour || lines[i].colour != ReportColor::Black;
        }
        EXPECT_TRUE(otherColour) << "mode " << mode;
        // The control holds the whole report, as the user sees it.
        const int length = ::GetWindowTextLengthW(window.Report().Control());
        // The buffer leaves room for the terminator; the string is then trimmed to the reported
        // length.
        std::wstring shown(static_cast<std::size_t>(length) + 1, L'\0');
        ::GetWindowTextW(window.Report().Control(), shown.data(), length + 1);
        shown.resize(static_cast<std::size_t>(length));
        EXPECT_EQ(shown, expected.Text()) << "mode " << mode;
    }
    // The loop ends in mode 4, whose count box shows "n.a.".
    EXPECT_EQ(Text(window.Item(I::ProcessCount)), L"n.a.");  // Services only
    // One listing when the window opened, plus five clicks.
    EXPECT_EQ(m_lister.calls, 6);
}

TEST_F(KestroveWindowTest, EnablingFollowsTheModeAndKeepsTheChecks)
{
    CKestroveWindow window(m_instance, m_lister);
    HWND dialog = Open(window);
    ::CheckDlgButton(dialog, I::HideOwn, BST_CHECKED);
    ::CheckDlgButton(dialog, I::ShowCommand, BST_CHECKED);
    struct Case {
        int mode;
        bool processOptions;
        bool moduleOptions;
    };
    // Modes are revisited so each option is shown to switch on and off again. Process options are
    // enabled in every mode but 0; module options only in mode 3.
    const Case cases[] = {{3, true, true}, {4, true, false}, {3, true, true}, {0, false, false},
                          {1, true, false}, {2, true, false}, {0, false, false}};
    for (const Case& c : cases) {
        ChooseMode(window, c.mode);
        for (const int id : {I::ShowPid, I::ShowParentPid, I::VersionInfo, I::ShowCommand, I::Activity,
                             I::HideSystem, I::HideUser}) {
            EXPECT_EQ(::IsWindowEnabled(window.Item(id)) != FALSE, c.processOptions) << "mode " << c.mode << " " << id;
        }
        for (const int id : {I::HideWindows, I::HideOwn}) {
            EXPECT_EQ(::IsWindowEnabled(window.Item(id)) != FALSE, c.moduleOptions) << "mode " << c.mode << " " << id;
        }
        // Disabling an option keeps its check.
        EXPECT_EQ(::IsDlgButtonChecked(dialog, I::HideOwn), BST_CHECKED) << c.mode;
        EXPECT_EQ(::IsDlgButtonChecked(dialog, I::ShowCommand), BST_CHECKED) << c.mode;
    }
}

TEST_F(KestroveWindowTest, CopiesExactlyTheMarkupBytesAsTextInEachForm)
{
    CKestroveWindow window(m_instance, m_lister);
    Open(window);
    ChooseMode(window, 2);
    Click(window, I::ListProcesses);
    // Marked as the window marks it, so that the export keeps the names' mark-up out.
    CMemoryReportView expectedText;
    CMarkedReportView expected(expectedText);
    ListIntoMemory(m_lister.lastOptions, expected);

    struct Case {
        int button;
        MarkupFormat format;
        std::string firstLine;
    };
    // The expected start of each format: the first line is in red, followed by "\r\n".
    const Case cases[] = {
        {I::Html, MarkupFormat::Html, "<span style=\"color:#FF0000\">Windows Firewall is on</span><p>\r\n"},
        {I::TikiWiki, MarkupFormat::TikiWiki, "~~#FF0000:Windows Firewall is on~~\r\n"},
        {I::BBCode, MarkupFormat::BBCode, "[color=#FF0000]Windows Firewall is on[/color]\r\n"},
    };
    for (const auto& c : cases) {
        EmptyTheClipboard();
        Click(window, c.button);
        Click(window, I::CopyAll);
        // Clicking a format button stores that format in the window's logic, and CopyAll uses it.
        EXPECT_EQ(window.Logic().m_markupFormat, static_cast<int>(c.format));
        const std::optional<std::string> bytes = ClipboardBytes();
        ASSERT_TRUE(bytes.has_value()) << c.button;
        EXPECT_EQ(*bytes, RenderMarkupBytes(expected, c.format)) << c.button;
        EXPECT_EQ(bytes->substr(0, c.firstLine.size()), c.firstLine) << c.button;
        // The copy must run more than 100 bytes past the first line, so it is more than that line
        // alone.
        EXPECT_GT(bytes->size(), c.firstLine.size() + 100) << c.button;
    }
    // The report is unchanged by the copies.
    EXPECT_EQ(ReadViewLines(window.Report()), ReadViewLines(expected));

    // Plain: the control's own copy of the whole text, empty lines and breaks kept.
    EmptyTheClipboard();
    // Plain copies wide text, which must equal the unmarked report text.
    Click(window, I::Plain);
    Click(window, I::CopyAll);
    EXPECT_EQ(window.Logic().m_markupFormat, static_cast<int>(MarkupFormat::Plain));
    EXPECT_EQ(ClipboardWideText(), expectedText.Text());
}

TEST_F(KestroveWindowTest, ListingFillsTheReportInOneStreamUnderTheWaitCursorWithRedrawOff)
{
    CKestroveWindow window(m_instance, m_lister);
    Open(window);
    ChooseMode(window, 3);
    ::CheckDlgButton(window.Window(), I::ShowPid, BST_CHECKED);
    std::vector<CControlMessages::Sent> sent;
    {
        const CControlMessages messages(window.Report().Control());
        Click(window, I::ListProcesses);
        sent = messages.sent;
        EXPECT_EQ(messages.Count(EM_STREAMIN), 1);
        // Nothing is read back from the control, nor put in line by line.
        EXPECT_EQ(messages.Count(EM_GETTEXTRANGE), 0);
        EXPECT_EQ(messages.Count(EM_GETCHARFORMAT), 0);
        EXPECT_EQ(messages.Count(EM_SETCHARFORMAT), 0);
        EXPECT_EQ(messages.Count(WM_GETTEXT), 0);
    }
    const auto stream = std::find_if(sent.begin(), sent.end(), [](const auto& s) { return s.message == EM_STREAMIN; });
    ASSERT_NE(stream, sent.end());
    EXPECT_EQ(stream->cursor, SystemWaitCursor());
    // The report arrives as RTF replacing the current selection.
    EXPECT_EQ(stream->wParam, static_cast<WPARAM>(SF_RTF | SFF_SELECTION));
    // Redraw went off before the stream and came back only after it.
    const auto isRedraw = [](const auto& s) { return s.message == WM_SETREDRAW; };
    // The first redraw message before the stream must switch drawing off, and none may follow it
    // before the stream.
    const auto off = std::find_if(sent.begin(), stream, isRedraw);
    ASSERT_NE(off, stream);
    EXPECT_EQ(off->wParam, static_cast<WPARAM>(FALSE));
    EXPECT_EQ(std::count_if(off + 1, stream, isRedraw), 0);
    // The first redraw message after the stream switches drawing back on, still under the wait
    // cursor. The normal cursor is back only once the listing returns.
    const auto on = std::find_if(stream, sent.end(), isRedraw);
    ASSERT_NE(on, sent.end());
    EXPECT_EQ(on->wParam, static_cast<WPARAM>(TRUE));
    EXPECT_EQ(on->cursor, SystemWaitCursor());
    EXPECT_NE(::GetCursor(), SystemWaitCursor());

    CMemoryReportView expected;
    ListIntoMemory(m_lister.lastOptions, expected);
    EXPECT_EQ(ReadViewLines(window.Report()), ReadViewLines(expected));
}

TEST_F(KestroveWindowTest, CopyAllReadsTheReportFromTheViewNotTheControl)
{
    CKestroveWindow window(m_instance, m_lister);
    Open(window);
    ChooseMode(window, 3);
    Click(window, I::ListProcesses);
    CMemoryReportView expectedText;
    CMarkedReportView expected(expectedText);
    ListIntoMemory(m_lister.lastOptions, expected);
    EmptyTheClipboard();
    {
        // A second subclass on the same control, allowed because the first one ended with its
        // block.
        const CControlMessages messages(window.Report().Control());
        Click(window, I::CopyAll);
        EXPECT_EQ(messages.Count(EM_GETTEXTRANGE), 0);
        EXPECT_EQ(messages.Count(EM_GETCHARFORMAT), 0);
        EXPECT_EQ(messages.Count(WM_GETTEXT), 0);
        // The selection reaches the control once, when the copy ends, whatever the
        // number of lines.
        EXPECT_EQ(messages.Count(EM_EXSETSEL), 1);
    }
    EXPECT_EQ(ClipboardBytes(), RenderMarkupBytes(expected, MarkupFormat::BBCode));
    // The caret at the start of the last non-empty line, in the control too.
    CHARRANGE selected{};
    ::SendMessageW(window.Report().Control(), EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&selected));
    const int lastLine = expected.GetLineCount() - 2;  // the report ends with a break
    ASSERT_GT(expected.LineLength(expected.LineIndex(lastLine)), 0);
    // ControlPosition turns the view's offset of that line into the control's position, where the
    // single collapsed caret must sit.
    EXPECT_EQ(selected.cpMin, window.Report().ControlPosition(expected.LineIndex(lastLine)));
    EXPECT_EQ(selected.cpMax, selected.cpMin);
}

TEST_F(KestroveWindowTest, CopyWhileAnotherProgramHoldsTheClipboardKeepsBothAndSaysNothing)
{
    CKestroveWindow window(m_instance, m_lister);
    HWND dialog = Open(window);
    CMemoryReportView expected;
    ListIntoMemory(m_lister.lastOptions, expected);
    // "kept" is placed first, so a failed copy can be told from a successful one.
    CWin32Clipboard before;
    ASSERT_TRUE(before.PlaceText("kept"));
    {
        // For its lifetime the holder keeps the clipboard open. The click's copy cannot take it,
        // and must leave "kept" in place without an error.
        const CClipboardHeldElsewhere held;
        ASSERT_TRUE(held.Holds());
        Click(window, I::CopyAll);
    }
    EXPECT_EQ(ClipboardBytes(), std::string("kept"));
    EXPECT_EQ(ReadViewLines(window.Report()), ReadViewLines(expected));
    // The button stays enabled, so the user can simply try again.
    EXPECT_TRUE(::IsWindowEnabled(window.Item(I::CopyAll)));
    // No message box came up: the dialog is the thread's one visible window.
    int shown = 0;
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND each, LPARAM count) CALLBACK -> BOOL {
            *reinterpret_cast<int*>(count) += ::IsWindowVisible(each) ? 1 : 0;
            // Counts each visible window of this thread; a message box would add one.
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&shown));
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(::IsWindowVisible(dialog));
    // Once it is free, the same click copies.
    Click(window, I::CopyAll);
    EXPECT_EQ(ClipboardBytes(), RenderMarkupBytes(expected, MarkupFormat::BBCode));
}

TEST_F(KestroveWindowTest, ResizeMovesTheColumnsAndStretchesTheReport)
{
    CKestroveWindow window(m_instance, m_lister);
    HWND dialog = Open(window);
    const DialogRect start = Outer(dialog);
    const auto before = Geometries(window);
    RECT droppedBefore;
    ::SendMessageW(window.Item(I::ListMode), CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&droppedBefore));

    Resize(window, start.width + 40, start.height);
    const auto wider = Geometries(window);
    for (const auto& [id, rect] : before) {
        DialogRect want = rect;
        // After widening by 40: a stretching control grows by 40, controls anchored right move
        // right by 40, and the rest stay.
        switch (ResizeClassOf(id)) {
        case ResizeClass::Stretch: want.width += 40; break;
        case ResizeClass::RightAndDown:
        case ResizeClass::Right: want.left += 40; break;
        default: break;
        }
        EXPECT_EQ(wider.at(id), want) << "wider, control " << id;
    }
    // The list button is anchored left and bottom, so widening leaves it where it was.
    EXPECT_EQ(wider.at(I::ListProcesses), before.at(I::ListProcesses));

    Resize(window, start.width + 40, start.height + 30);
    const auto taller = Geometries(window);
    for (const auto& [id, rect] : wider) {
        DialogRect want = rect;
        // After heightening by 30: the stretching report grows by 30, controls anchored down move
        // down by 30, and the rest stay.
        switch (ResizeClassOf(id)) {
        case ResizeClass::Stretch: want.height += 30; break;
        case ResizeClass::RightAndDown:
        case ResizeClass::Down: want.top += 30; break;
        default: break;
        }
        EXPECT_EQ(taller.at(id), want) << "taller, control " << id;
    }
    // The mode box moved with its list as tall as before.
    RECT droppedAfter;
    ::SendMessageW(window.Item(I::ListMode), CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&droppedAfter));
    // Moving the mode box must not change the height of its drop-down list.
    EXPECT_EQ(droppedAfter.bottom - droppedAfter.top, droppedBefore.bottom - droppedBefore.top);

    Resize(window, start.width, start.height);
    // Returning to the start size gives back every rectangle exactly, with no drift from the two
    // steps.
    EXPECT_EQ(Geometries(window), before);
}

TEST_F(KestroveWindowTest, CannotBeMadeSmallerThanTheMinimum)
{
    CKestroveWindow window(m_instance, m_lister);
    HWND dialog = Open(window);
    MINMAXINFO info = {};
    // A preset maximum shows that the handler sets only the minimum.
    info.ptMaxTrackSize = {4000, 3000};
    ::SendMessageW(dialog, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, 625);
    EXPECT_EQ(info.ptMinTrackSize.y, 400);
    EXPECT_EQ(info.ptMaxTrackSize.x, 4000);  // the other limits stay as they were

    // Asking for 300 by 200 is clamped to the 625 by 400 minimum.
    Resize(window, 300, 200);
    const DialogRect outer = Outer(dialog);
    EXPECT_EQ(outer.width, 625);
    EXPECT_EQ(outer.height, 400);
    // The report view is still inside the window, and the bottom row below it.
    const DialogRect report = window.ChildRect(I::Report);
    // Even at the minimum size, the report ends above the bottom row, and the Exit button lies
    // within the client area.
    EXPECT_LE(report.top + report.height, window.ChildRect(I::ListProcesses).top);
    RECT client;
    ::GetClientRect(dialog, &client);
    const DialogRect exit = window.ChildRect(I::Exit);
    EXPECT_LE(exit.left + exit.width, client.right);
}

TEST_F(KestroveWindowTest, MinimiseAndRestoreLeaveEveryControlInPlace)
{
    CKestroveWindow window(m_instance, m_lister);
    HWND dialog = Open(window);
    const DialogRect start = Outer(dialog);
    Resize(window, start.width + 17, start.height + 9);
    const auto before = Geometries(window);
    // Minimising must leave the layout's previous rectangle unchanged. That is what lets restoring
    // bring back the same geometry.
    const DialogRect previous = window.Logic().Layout().PreviousRect();
    ::ShowWindow(dialog, SW_MINIMIZE);
    PumpMessages(dialog);
    EXPECT_TRUE(::IsIconic(dialog));
    EXPECT_EQ(window.Logic().Layout().PreviousRect(), previous);
    ::ShowWindow(dialog, SW_RESTORE);
    PumpMessages(dialog);
    EXPECT_FALSE(::IsIconic(dialog));
    EXPECT_EQ(Geometries(window), before);
}

TEST_F(KestroveWindowTest, EnterListsUnlessAnotherButtonHasTheFocusAndEscapeEnds)
{
    CKestroveWindow window(m_instance, m_lister);
    HWND dialog = Open(window);
    FocusOn(window, I::ShowPid);
    // Enter on a check box runs the default List button, so a second listing runs under the wait
    // cursor.
    PressKey(window, VK_RETURN);
    EXPECT_EQ(m_lister.calls, 2);
    EXPECT_EQ(m_lister.cursors.back(), SystemWaitCursor());

    EmptyTheClipboard();
    // Focusing the CopyAll push button makes it the default for now. Enter then copies the report
    // in BBCode without listing again.
    FocusOn(window, I::CopyAll);
    PressKey(window, VK_RETURN);
    EXPECT_EQ(m_lister.calls, 2);
    EXPECT_EQ(ClipboardBytes().value_or("").substr(0, 15), "[color=#FF0000]");

    // Escape ends the dialog with IDCANCEL and hides it.
    PressKey(window, VK_ESCAPE);
    EXPECT_TRUE(window.Ended());
    EXPECT_EQ(window.Result(), IDCANCEL);
    EXPECT_FALSE(::IsWindowVisible(dialog));
}

TEST_F(KestroveWindowTest, ExitAndTheCloseBoxEndTheDialog)
{
    struct Case {
        const char* how;
        INT_PTR result;
    };
    // A fresh window for each case. Exit ends with IDOK and the close box with IDCANCEL.
    for (const Case& c : {Case{"exit", IDOK}, Case{"close box", IDCANCEL}}) {
        CKestroveWindow window(m_instance, m_lister);
        HWND dialog = Open(window);
        if (c.result == IDOK) {
            Click(window, I::Exit);
        } else {
            ::SendMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
            PumpMessages(dialog);
        }
        EXPECT_TRUE(window.Ended()) << c.how;
        EXPECT_EQ(window.Result(), c.result) << c.how;
    }
}

TEST_F(KestroveWindowTest, RunsModallyFromTheTemplateUntilEscape)
{
    CKestroveWindow window(m_instance, m_lister);
    std::wstring caption;
    int calls = -1;
    // The callback runs once the modal loop has started. It notes the caption and the listing
    // count, then posts Escape to the focused control to end the loop.
    WhenModalLoopRuns([&] {
        caption = Text(window.Window());
        calls = m_lister.calls;
        HWND focus = ::GetFocus();
        ::PostMessageW(focus, WM_KEYDOWN, VK_ESCAPE, 1);
    });
    EXPECT_EQ(window.DoModal(), IDCANCEL);
    EXPECT_EQ(caption, L"Kestrove");
    EXPECT_EQ(calls, 1);  // the first report was there before the user could act
    // DoModal leaves no window handle behind once it returns.
    EXPECT_EQ(window.Window(), nullptr);
}

// Looks into the About box once it runs, and closes it with its OK button.
struct AboutWatch {
    void Arm()
    {
        // Runs inside the About box's modal loop. If no About window is found, it returns and
        // opened stays false. Otherwise it records the owner, checks the template, and closes the
        // box with OK.
        WhenModalLoopRuns([this] {
            HWND about = ThreadWindowWithCaption(L"About Kestrove");
            if (about == nullptr) {
                return;
            }
            opened = true;
            owner = ::GetWindow(about, GW_OWNER);
            ExpectItemsOfTemplate(about, AboutDialogTemplate());
            ::SendMessageW(::GetDlgItem(about, IDOK), BM_CLICK, 0, 0);
        });
    }
    bool opened = false;
    HWND owner = nullptr;
};

TEST_F(KestroveWindowTest, SystemMenuEndsWithTheAboutEntryThatOpensTheAboutBox)
{
    CKestroveWindow window(m_instance, m_lister);
    HWND dialog = Open(window);
    HMENU menu = ::GetSystemMenu(dialog, FALSE);
    ASSERT_NE(menu, nullptr);
    const int count = ::GetMenuItemCount(menu);
    ASSERT_GE(count, 2);
    // The About entry's command id, sent back as WM_SYSCOMMAND below.
    EXPECT_EQ(::GetMenuItemID(menu, count - 1), 16u);
    wchar_t text[64] = {};
    ::GetMenuStringW(menu, static_cast<UINT>(count - 1), text, 64, MF_BYPOSITION);
    EXPECT_EQ(std::wstring(text), L"&About Kestrove...");
    MENUITEMINFOW separator = {};
    separator.cbSize = sizeof(separator);
    separator.fMask = MIIM_FTYPE;
    // The entry just before About must be a separator.
    ASSERT_TRUE(::GetMenuItemInfoW(menu, static_cast<UINT>(count - 2), TRUE, &separator));
    EXPECT_NE(separator.fType & MFT_SEPARATOR, 0u);

    AboutWatch watch;
    watch.Arm();
    ::SendMessageW(dialog, WM_SYSCOMMAND, 16, 0);
    EXPECT_TRUE(watch.opened);
    EXPECT_EQ(watch.owner, dialog);
    EXPECT_EQ(ThreadWindowWithCaption(L"About Kestrove"), nullptr);  // closed by its OK button
    // Closing the About box must leave the main dialog running.
    EXPECT_FALSE(window.Ended());
}

TEST_F(KestroveWindowTest, F1OpensTheAboutBox)
{
    CKestroveWindow window(m_instance, m_lister);
    Open(window);
    AboutWatch watch;
    watch.Arm();
    FocusOn(window, I::ShowPid);
    // F1 with the focus on a check box opens the About box.
    PressKey(window, VK_F1);
    EXPECT_TRUE(watch.opened);
}

TEST_F(KestroveWindowTest, CarriesTheApplicationIconBigAndSmall)
{
    CKestroveWindow window(m_instance, m_lister);
    HWND dialog = Open(window);
    ASSERT_NE(window.Icon(), nullptr);
    // The big icon and the icon shown while dragging a minimised window are both the window's
    // icon; a small icon is set as well.
    EXPECT_EQ(reinterpret_cast<HICON>(::SendMessageW(dialog, WM_GETICON, ICON_BIG, 0)), window.Icon());
    EXPECT_NE(::SendMessageW(dialog, WM_GETICON, ICON_SMALL, 0), 0);
    EXPECT_EQ(reinterpret_cast<HICON>(::SendMessageW(dialog, WM_QUERYDRAGICON, 0, 0)), window.Icon());
    ICONINFO info = {};
    // GetIconInfo creates bitmaps that the caller must delete, which the lines below do.
    ASSERT_TRUE(::GetIconInfo(window.Icon(), &info));
    BITMAP bitmap = {};
    ::GetObjectW(info.hbmColor != nullptr ? info.hbmColor : info.hbmMask, sizeof(bitmap), &bitmap);
    EXPECT_EQ(bitmap.bmWidth, ::GetSystemMetrics(SM_CXICON));
    if (info.hbmColor != nullptr) {
        ::DeleteObject(info.hbmColor);
    }
    ::DeleteObject(info.hbmMask);
}

}  // namespace
