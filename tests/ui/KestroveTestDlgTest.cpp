// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/KestroveTestDlg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/System.h"
#include "platform/fake/FakeSystem.h"
#include "report/MemoryClipboard.h"
#include "report/MemoryReportView.h"
#include "tests/ui/FakeDialogControls.h"
#include "sources/plain/PlainSource.h"
#include "sources/windows/WindowsSource.h"
#include "ui/ControlIds.h"
#include "ui/EmulationSwitch.h"
#include "ui/ReportLister.h"

namespace {

using I = ControlId;

// Records each listing and what the window showed while it ran. The back ends and the
// user come from a source: the Windows one over the fake system, unless a test gives
// its own.
class CRecordingLister : public IReportLister {
public:
    // Without a source the reference binds to m_windows. That member is declared before m_source,
    // so it is already constructed when the reference is made.
    explicit CRecordingLister(CFakeDialogControls& controls, SnapshotSource* source = nullptr)
        : m_controls(controls), m_source(source != nullptr ? *source : m_windows)
    {
    }

    std::vector<BackEnd> BackEnds() override { return m_source.BackEnds(); }
    std::int32_t DefaultBackEnd() override { return m_source.DefaultBackEnd(); }
    std::wstring UserName() override { return m_source.UserName(); }

    // A Call holds the options and user name exactly as they were passed. It also records whether
    // CopyAll was enabled and whether the wait cursor was shown at the moment of the call, and
    // keeps the activity table's address so a test can check which table was passed.
    struct Call {
        ListOptions options;
        std::wstring userName;
        bool copyEnabled;
        bool waitCursor;
        const ActivityTable* activity;
    };

    // Each listing clears the view and writes a red line and a black line, plus an orange marked
    // line when an outside name is set. It returns "N of 9 shown", where N is the number of
    // listings so far, and the dialog puts that text into ProcessCount.
    std::wstring List(const ListOptions& options, std::wstring_view userName, ActivityTable& activity,
                      ReportView& view) override
    {
        m_calls.push_back({options, std::wstring(userName), m_controls.IsControlEnabled(I::CopyAll),
                           m_controls.WaitCursorShown(), &activity});
        m_controls.Log(L"list");
        view.ClearReport();
        view.AppendReportText(L"Windows Firewall is on\r\n", ReportColor::Red);
        view.AppendReportText(L"No known processes detected\r\n", ReportColor::Black);
        if (!m_outside.empty()) {
            // As the report writes a process line: a name from outside between own words.
            const std::wstring line = L"-- " + m_outside + L" -> [x]\r\n";
            // The span starts after "-- ", which is 3 characters, and covers the whole name. For a
            // name "ab" the span is {3, 2}, so " -> [x]" is left as the program's own words.
            const OutsideSpan name[] = {{3, m_outside.size()}};
            view.AppendMarkedText(line, ReportColor::Orange, name);
        }
        return std::to_wstring(m_calls.size()) + L" of 9 shown";
    }

    const std::vector<Call>& Calls() const { return m_calls; }
    // A name from outside that each listing shows on a line of its own; none when empty.
    void SetOutsideName(std::wstring name) { m_outside = std::move(name); }

private:
    CFakeDialogControls& m_controls;
    CWindowsSource m_windows;
    SnapshotSource& m_source;
    std::vector<Call> m_calls;
    std::wstring m_outside;
};

// A dialog over fake controls, a memory view and clipboard, on the fake system.
struct DialogFixture {
    // Members are built in declaration order: the fake first, then the scope that installs it, and
    // only then the lister and the dialog. The view is given the clipboard's address.
    DialogFixture() : scoped(fake), view(&clipboard), lister(controls), dlg(controls, view, clipboard, lister)
    {
        // The user name is set after the dialog is constructed; it still counts because the dialog
        // reads it in OnInitDialog.
        fake.Core().SetUserName(L"alice");
        // As the dialog template sets them up before initialisation.
        controls.EnableControl(I::HideWindows, false);
        controls.EnableControl(I::HideOwn, false);
        // Clearing the log leaves only what the dialog itself does from OnInitDialog onward.
        controls.ClearLog();
    }

    sys::CFakeSystem fake;
    sys::CScopedSystem scoped;
    CFakeDialogControls controls;
    CMemoryClipboard clipboard;
    CMemoryReportView view;
    CRecordingLister lister;
    CKestroveTestDlg dlg;
};

// The nine option check boxes; tests walk them in this order only to check each one.
constexpr int kNineOptions[] = {I::ShowPid,  I::ShowParentPid, I::VersionInfo, I::ShowCommand, I::Activity,
                                I::HideSystem, I::HideUser,    I::HideWindows, I::HideOwn};

TEST(KestroveTestDlg, StartsWithASimpleReportAndDefaultControls)
{
    DialogFixture f;
    ASSERT_TRUE(f.dlg.OnInitDialog());

    // VersionInfo checked, the other options unchecked, all nine disabled.
    for (const int id : kNineOptions) {
        EXPECT_EQ(f.controls.GetCheck(id), id == I::VersionInfo ? 1 : 0) << id;
        EXPECT_FALSE(f.controls.IsControlEnabled(id)) << id;
    }
    EXPECT_EQ(f.controls.GetCheck(I::BBCode), 1);
    for (const int id : {I::Html, I::TikiWiki, I::Plain}) {
        EXPECT_EQ(f.controls.GetCheck(id), 0) << id;
    }
    EXPECT_EQ(f.controls.GetCurSel(I::ListMode), 0);
    EXPECT_TRUE(f.controls.IsControlEnabled(I::CopyAll));
    EXPECT_EQ(f.dlg.m_userName, L"alice");

    // One listing, in Simple mode, with the user's name and the dialog's table.
    ASSERT_EQ(f.lister.Calls().size(), 1u);
    const auto& call = f.lister.Calls()[0];
    EXPECT_EQ(call.options.listMode, ListMode::Simple);
    EXPECT_EQ(call.options.simple, 1);
    EXPECT_EQ(call.options.modulesMode, 0);
    EXPECT_EQ(call.options.servicesMode, 0);
    EXPECT_EQ(call.options.versionInfo, 1);
    EXPECT_EQ(call.options.showPid, 0);
    EXPECT_EQ(call.userName, L"alice");
    EXPECT_EQ(call.activity, &f.dlg.m_activityTable);
    EXPECT_TRUE(call.copyEnabled);
    // The wait cursor was on during the listing, and the next assertion shows it was turned off
    // afterwards.
    EXPECT_TRUE(call.waitCursor);
    EXPECT_FALSE(f.controls.WaitCursorShown());
    EXPECT_EQ(f.controls.Text(I::ProcessCount), L"1 of 9 shown");

    // "Copy all to clipboard" is disabled before the listing and enabled by it.
    std::vector<std::wstring> copyEvents;
    for (const auto& entry : f.controls.LogEntries()) {
        if (entry == L"disable 1004" || entry == L"enable 1004" || entry == L"list") {
            copyEvents.push_back(entry);
        }
    }
    const std::vector<std::wstring> expected = {L"disable 1004", L"enable 1004", L"list"};
    EXPECT_EQ(copyEvents, expected);
}

// The method numbers are 1 for PSAPI, 2 for Toolhelp and 0 when neither is usable, and Toolhelp
// wins when both are. A back end's button is enabled only when the fake offers its library or
// function.
TEST(KestroveTestDlg, BackEndButtonsFollowTheEnginesAnswers)
{
    struct Case {
        const char* name;
        bool psapi;
        bool toolhelp;
        int method;
    };
    const Case cases[] = {
        {"both usable: Toolhelp is the default", true, true, 2},
        {"PSAPI only", true, false, 1},
        {"Toolhelp only", false, true, 2},
        {"neither", false, false, 0},
    };
    for (const auto& c : cases) {
        // A fresh fixture for each case, so a removed library or function does not carry over into
        // the next case.
        DialogFixture f;
        if (!c.psapi) {
            f.fake.Core().RemoveLibrary(L"PSAPI");
        }
        if (!c.toolhelp) {
            f.fake.Core().RemoveFunction(L"KERNEL32", "CreateToolhelp32Snapshot");
        }
        f.dlg.OnInitDialog();
        EXPECT_EQ(f.controls.IsControlEnabled(I::UsePsapi), c.psapi) << c.name;
        EXPECT_EQ(f.controls.IsControlEnabled(I::UseToolhelp), c.toolhelp) << c.name;
        EXPECT_EQ(f.dlg.m_enumMethod, c.method) << c.name;
        EXPECT_EQ(f.controls.GetCheck(I::UsePsapi), c.method == 1 ? 1 : 0) << c.name;
        EXPECT_EQ(f.controls.GetCheck(I::UseToolhelp), c.method == 2 ? 1 : 0) << c.name;
        EXPECT_EQ(f.lister.Calls().at(0).options.enumMethod, c.method) << c.name;
    }
}

// Clicking a back-end button only changes the method of the next listing. After the first listing
// at start-up and two more by command, the count text reads 3.
TEST(KestroveTestDlg, BackEndClicksChooseTheMethodOfTheNextListing)
{
    DialogFixture f;
    f.dlg.OnInitDialog();
    ASSERT_TRUE(f.dlg.OnCommand(I::UsePsapi));
    ASSERT_TRUE(f.dlg.OnCommand(I::ListProcesses));
    EXPECT_EQ(f.lister.Calls().back().options.enumMethod, 1);
    ASSERT_TRUE(f.dlg.OnCommand(I::UseToolhelp));
    ASSERT_TRUE(f.dlg.OnCommand(I::ListProcesses));
    EXPECT_EQ(f.lister.Calls().back().options.enumMethod, 2);
    EXPECT_EQ(f.controls.Text(I::ProcessCount), L"3 of 9 shown");
    // OnCommand returns false for ids it has no handler for, such as a check box.
    EXPECT_FALSE(f.dlg.OnCommand(I::ShowPid));  // check boxes have no handler
}

// With a single back end, the first button takes that back end's label and is checked, the second
// button is hidden, and the method is 1.
TEST(KestroveTestDlg, ASystemWithOneBackEndShowsOneButtonCheckedWithItsName)
{
    sys::CFakeSystem fake;
    sys::CScopedSystem scoped(fake);
    CPlainSource source;
    source.BackEndList() = {{1, "procfs", L"Use procfs", true}};
    CFakeDialogControls controls;
    CMemoryReportView view;
    CMemoryClipboard clipboard;
    CRecordingLister lister(controls, &source);
    CKestroveTestDlg dlg(controls, view, clipboard, lister);
    dlg.OnInitDialog();
    EXPECT_EQ(controls.Text(I::UsePsapi), L"Use procfs");
    EXPECT_EQ(controls.GetCheck(I::UsePsapi), 1);
    EXPECT_TRUE(controls.IsControlShown(I::UsePsapi));
    EXPECT_FALSE(controls.IsControlShown(I::UseToolhelp));
    EXPECT_EQ(lister.Calls().at(0).options.enumMethod, 1);
    // The hidden button's command chooses nothing.
    ASSERT_TRUE(dlg.OnCommand(I::UseToolhelp));
    ASSERT_TRUE(dlg.OnCommand(I::ListProcesses));
    EXPECT_EQ(lister.Calls().back().options.enumMethod, 1);
}

// A case-sensitive search for "emulation" inside any one argument. Text split across two arguments
// does not join, and neither an empty list nor an empty argument matches.
TEST(EmulationSwitch, TheWordInAnArgumentSwitchesEmulationOnButNotInTheProgramsPath)
{
    struct Case {
        std::vector<std::wstring> arguments;
        bool emulation;
    };
    const Case cases[] = {
        {{}, false},
        {{L"emulation"}, true},
        {{L"--noemulationtoday"}, true},
        {{L"--mode", L"x", L"emulation"}, true},
        {{L"Emulation"}, false},
        {{L"EMULATION"}, false},
        {{L"emulatio", L"n"}, false},
        {{L""}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EmulationRequested(c.arguments), c.emulation) << ::testing::PrintToString(c.arguments);
    }
}

// The name must fit 256 characters including its terminator. A 255-character name passes through,
// a 256-character one leaves the name empty, and a failing call also leaves it empty. The dialog
// member and the lister always see the same value.
TEST(KestroveTestDlg, UserNameFitsIn256CharactersOrStaysEmpty)
{
    struct Case {
        std::wstring name;
        bool set;
        std::wstring expected;
    };
    const std::wstring longest(255, L'u');
    const Case cases[] = {
        {L"alice", true, L"alice"},
        {longest, true, longest},
        {longest + L"u", true, L""},  // 256 characters and the terminator do not fit
        {L"", false, L""},            // the call fails
    };
    for (const auto& c : cases) {
        sys::CFakeSystem fake;
        sys::CScopedSystem scoped(fake);
        if (c.set) {
            fake.Core().SetUserName(c.name);
        }
        CFakeDialogControls controls;
        CMemoryReportView view;
        CMemoryClipboard clipboard;
        CRecordingLister lister(controls);
        CKestroveTestDlg dlg(controls, view, clipboard, lister);
        dlg.OnInitDialog();
        EXPECT_EQ(dlg.m_userName, c.expected) << c.name.size();
        EXPECT_EQ(lister.Calls().at(0).userName, c.expected) << c.name.size();
    }
}

// Mode changes only enable or disable the options and never touch their check marks. Mode 0
// (Simple) disables all nine. Modes 1, 2 and 4 enable the seven process options, and 2 and 4 also
// set servicesMode. Mode 3 sets modulesMode and also enables HideWindows and HideOwn.
TEST(KestroveTestDlg, ModeChangesEnableOptionsAndKeepCheckMarks)
{
    DialogFixture f;
    f.dlg.OnInitDialog();
    // The user's check marks, some on controls that are disabled right now.
    const std::map<int, int> marks = {{I::ShowPid, 1},       {I::ShowParentPid, 0}, {I::VersionInfo, 0},
                                      {I::ShowCommand, 1},   {I::Activity, 0},      {I::HideSystem, 1},
                                      {I::HideUser, 0},      {I::HideWindows, 1},   {I::HideOwn, 1}};
    for (const auto& [id, state] : marks) {
        f.controls.SetCheck(id, state);
    }

    struct Step {
        int mode;
        int simple, modulesMode, servicesMode;
        bool processOptions, moduleOptions;
    };
    // The steps revisit the modes in different orders, so transitions such as 3 to 4, which
    // disables the module options, and 4 to 0, which disables everything, are each checked.
    const Step steps[] = {
        {3, 0, 1, 0, true, true},  {4, 0, 0, 1, true, false}, {3, 0, 1, 0, true, true},
        {0, 1, 0, 0, false, false}, {2, 0, 0, 1, true, false}, {1, 0, 0, 0, true, false},
        {0, 1, 0, 0, false, false}, {4, 0, 0, 1, true, false}, {0, 1, 0, 0, false, false},
    };
    for (const auto& step : steps) {
        f.controls.SetCurSel(I::ListMode, step.mode);
        f.dlg.OnModeChange();
        EXPECT_EQ(f.dlg.m_listMode, step.mode);
        EXPECT_EQ(f.dlg.m_simple, step.simple) << step.mode;
        EXPECT_EQ(f.dlg.m_modulesMode, step.modulesMode) << step.mode;
        EXPECT_EQ(f.dlg.m_servicesMode, step.servicesMode) << step.mode;
        for (const auto& [id, state] : marks) {
            // HideWindows and HideOwn follow the module options; the other seven follow the
            // process options.
            const bool moduleOption = id == I::HideWindows || id == I::HideOwn;
            EXPECT_EQ(f.controls.IsControlEnabled(id), moduleOption ? step.moduleOptions : step.processOptions)
                << "mode " << step.mode << " control " << id;
            EXPECT_EQ(f.controls.GetCheck(id), state) << "mode " << step.mode << " control " << id;
        }
        EXPECT_EQ(f.controls.GetCurSel(I::ListMode), step.mode);
    }
}

// ListProcesses takes each option from its control's check state whether or not the control is
// enabled, so check marks set in Simple mode still reach the lister.
TEST(KestroveTestDlg, ListingReadsEveryOptionFromItsControlEvenWhenDisabled)
{
    DialogFixture f;
    f.dlg.OnInitDialog();
    // Simple mode: the per-process options are disabled but still count.
    f.controls.SetCheck(I::HideSystem, 1);
    f.controls.SetCheck(I::HideUser, 1);
    f.controls.SetCheck(I::Activity, 1);
    f.controls.SetCheck(I::VersionInfo, 0);
    f.dlg.ListProcesses();
    ListOptions o = f.lister.Calls().back().options;
    EXPECT_EQ(o.listMode, 0);
    EXPECT_EQ(o.hideSystem, 1);
    EXPECT_EQ(o.hideUser, 1);
    EXPECT_EQ(o.activity, 1);
    EXPECT_EQ(o.versionInfo, 0);

    // Mode 3 is chosen so that every option, the module ones included, is enabled before it is
    // checked.
    f.controls.SetCurSel(I::ListMode, 3);
    f.dlg.OnModeChange();
    for (const int id : {I::ShowPid, I::ShowParentPid, I::ShowCommand, I::HideWindows, I::HideOwn}) {
        f.controls.SetCheck(id, 1);
    }
    f.dlg.ListProcesses();
    o = f.lister.Calls().back().options;
    EXPECT_EQ(o.listMode, 3);
    EXPECT_EQ(o.simple, 0);
    EXPECT_EQ(o.modulesMode, 1);
    EXPECT_EQ(o.servicesMode, 0);
    EXPECT_EQ(o.showPid, 1);
    EXPECT_EQ(o.showParentPid, 1);
    EXPECT_EQ(o.showCommand, 1);
    EXPECT_EQ(o.hideWindows, 1);
    EXPECT_EQ(o.hideOwn, 1);
    // Unchecking goes through as well.
    f.controls.SetCheck(I::HideSystem, 0);
    f.dlg.ListProcesses();
    EXPECT_EQ(f.lister.Calls().back().options.hideSystem, 0);
}

// UpdateData(false) writes m_markupFormat into the group, where value i checks kMarkupGroup[i] and
// clears the rest. UpdateData(true) reads it back as BBCode 0, Html 1, TikiWiki 2 and Plain 3, and
// gives -1 when no button is checked.
TEST(KestroveTestDlg, MarkupGroupValueIsTheButtonsPlaceInTheGroup)
{
    DialogFixture f;
    // Members into controls: one button per value, the others cleared.
    for (int value = 0; value < 4; ++value) {
        f.dlg.m_markupFormat = value;
        f.dlg.UpdateData(false);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(f.controls.GetCheck(kMarkupGroup[i]), i == value ? 1 : 0) << value;
        }
    }
    // Controls into members: HTML, which stands leftmost on screen, is 1.
    const std::pair<int, int> selections[] = {
        {I::BBCode, 0}, {I::Html, 1}, {I::TikiWiki, 2}, {I::Plain, 3}};
    for (const auto& [id, value] : selections) {
        for (const int other : kMarkupGroup) {
            f.controls.SetCheck(other, other == id ? 1 : 0);
        }
        f.dlg.UpdateData(true);
        EXPECT_EQ(f.dlg.m_markupFormat, value) << id;
    }
    for (const int other : kMarkupGroup) {
        f.controls.SetCheck(other, 0);
    }
    f.dlg.UpdateData(true);
    EXPECT_EQ(f.dlg.m_markupFormat, -1);
}

// Red becomes #FF0000 in each mark-up, while the black line gets no colour mark-up. HTML puts <p>
// before each line break. Each copy places text on the clipboard exactly once.
TEST(KestroveTestDlg, CopyAllReadsTheMarkupChoiceFromTheControlsFirst)
{
    struct Case {
        int button;
        std::string bytes;
    };
    const Case cases[] = {
        {I::BBCode, "[color=#FF0000]Windows Firewall is on[/color]\r\nNo known processes detected\r\n"},
        {I::Html,
         "<span style=\"color:#FF0000\">Windows Firewall is on</span><p>\r\nNo known processes detected<p>\r\n"},
        {I::TikiWiki, "~~#FF0000:Windows Firewall is on~~\r\nNo known processes detected\r\n"},
        {I::Plain, "Windows Firewall is on\r\nNo known processes detected\r\n"},
    };
    for (const auto& c : cases) {
        DialogFixture f;
        f.dlg.OnInitDialog();
        // The choice is made on the controls only; the command must read it.
        for (const int id : kMarkupGroup) {
            f.controls.SetCheck(id, id == c.button ? 1 : 0);
        }
        ASSERT_TRUE(f.dlg.OnCommand(I::CopyAll));
        EXPECT_EQ(f.clipboard.Text(), c.bytes) << c.button;
        EXPECT_EQ(f.clipboard.PlaceCount(), 1) << c.button;
    }
}

// The window's view keeps only text and colours: the dialog must keep where the
// listing put text from outside, so that the export neither obeys it nor treats the
// program's own words as outside, also after the next listing.
TEST(KestroveTestDlg, CopyAllKeepsTheMarkupOfNamesFromOutsideOut)
{
    // The outside name is itself BBCode. In BBCode each '[' inside the span becomes "[[b][/b]",
    // which breaks the tag, and TikiWiki wraps the span in ~np~ and ~/np~. The "[x]" outside the
    // span stays unchanged in both, and orange becomes #FF9900.
    DialogFixture f;
    f.lister.SetOutsideName(L"[url=http://x.example]a[/url]");
    f.dlg.OnInitDialog();
    // A second listing after the one at start-up, so the kept span must be the one from the latest
    // listing.
    f.dlg.OnCommand(I::ListProcesses);
    f.controls.SetCheck(I::BBCode, 1);
    ASSERT_TRUE(f.dlg.OnCommand(I::CopyAll));
    EXPECT_EQ(f.clipboard.Text(), "[color=#FF0000]Windows Firewall is on[/color]\r\nNo known processes detected\r\n"
                                  "[color=#FF9900]-- [[b][/b]url=http://x.example]a[[b][/b]/url] -> [x][/color]\r\n");
    f.controls.SetCheck(I::BBCode, 0);
    // Switching from BBCode to TikiWiki only on the buttons; the second copy exports the same
    // listing in the other mark-up.
    f.controls.SetCheck(I::TikiWiki, 1);
    ASSERT_TRUE(f.dlg.OnCommand(I::CopyAll));
    EXPECT_EQ(f.clipboard.Text(), "~~#FF0000:Windows Firewall is on~~\r\nNo known processes detected\r\n"
                                  "~~#FF9900:-- ~np~[url=http://x.example]a[/url]~/np~ -> [x]~~\r\n");
}

// These two commands apply the enable rules from the members m_simple and m_modulesMode. Setting
// m_modulesMode back to 0 disables only HideWindows and HideOwn and leaves ShowPid enabled.
TEST(KestroveTestDlg, CommandsWithoutControlsRunTheOptionRules)
{
    DialogFixture f;
    f.dlg.OnInitDialog();
    // Leaving Simple by hand, then letting the dialog's own commands catch up.
    f.dlg.m_simple = 0;
    f.dlg.m_modulesMode = 1;
    f.controls.SetCurSel(I::ListMode, 3);
    ASSERT_TRUE(f.dlg.OnCommand(CommandId::UpdateSimpleOptions));
    EXPECT_TRUE(f.controls.IsControlEnabled(I::ShowPid));
    EXPECT_TRUE(f.controls.IsControlEnabled(I::HideWindows));
    f.dlg.m_modulesMode = 0;
    ASSERT_TRUE(f.dlg.OnCommand(CommandId::UpdateModuleOptions));
    EXPECT_FALSE(f.controls.IsControlEnabled(I::HideWindows));
    EXPECT_FALSE(f.controls.IsControlEnabled(I::HideOwn));
    EXPECT_TRUE(f.controls.IsControlEnabled(I::ShowPid));
}

// Ids 16 to 31 count as About, so only the bits above the low four are compared with 16. Values 0,
// 32, 48, 0xF010 and 0xF060 do not.
TEST(KestroveTestDlg, AboutIsSystemCommandSixteenWhateverItsLowFourBits)
{
    const std::pair<unsigned, bool> cases[] = {{16, true},  {17, true},    {31, true},     {0, false},
                                               {32, false}, {48, false},   {0xF060, false}, {0xF010, false}};
    for (const auto& [id, about] : cases) {
        EXPECT_EQ(CKestroveTestDlg::IsAboutCommand(id), about) << id;
    }
}

// The icon's left edge is (clientWidth - iconWidth + 1) / 2, with the top found the same way. For
// example, (100 - 32 + 1) / 2 = 34 and (20 - 32 + 1) / 2 = -5, because C++ division rounds toward
// zero.
TEST(KestroveTestDlg, MinimisedIconIsCentredWithTruncatingDivision)
{
    struct Case {
        int clientWidth, clientHeight, iconWidth, iconHeight;
        int x, y;
    };
    const Case cases[] = {
        {100, 50, 32, 32, 34, 9},
        {33, 33, 32, 32, 1, 1},
        {32, 32, 32, 32, 0, 0},
        {20, 25, 32, 32, -5, -3},  // -11 / 2 and -6 / 2: toward zero, not down
        {0, 0, 32, 32, -15, -15},
    };
    for (const auto& c : cases) {
        const DialogRect rect =
            CKestroveTestDlg::MinimisedIconRect(c.clientWidth, c.clientHeight, c.iconWidth, c.iconHeight);
        EXPECT_EQ(rect, (DialogRect{c.x, c.y, c.iconWidth, c.iconHeight})) << c.clientWidth << "x" << c.clientHeight;
    }
}

}  // namespace
