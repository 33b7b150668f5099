// SPDX-License-Identifier: GPL-2.0-or-later
// The main dialog's logic, apart from any window toolkit: its members, the data
// exchange with the controls, the rules that enable options per listing mode, the
// initialisation with the first listing, the commands, and the resize layout. A
// toolkit's window owns one, implements IDialogControls for it, and routes its
// events here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "report/ActivityTable.h"
#include "report/ListOptions.h"
#include "report/MarkedReportView.h"
#include "snapshot/SnapshotSource.h"
#include "ui/DialogControls.h"
#include "ui/DialogRect.h"
#include "ui/ResizeLayout.h"

class IClipboard;
class IReportLister;
class ReportView;

class CKestroveTestDlg {
public:
    // The smallest outer size the window can be given, in pixels.
    static constexpr int kMinTrackWidth = 625;
    static constexpr int kMinTrackHeight = 400;

    // The user name buffer, terminator included.
    static constexpr int kUserNameCapacity = 256;

    // All four must outlive the dialog.
    CKestroveTestDlg(IDialogControls& controls, ReportView& report, IClipboard& clipboard, IReportLister& lister);
    CKestroveTestDlg(const CKestroveTestDlg&) = delete;
    CKestroveTestDlg& operator=(const CKestroveTestDlg&) = delete;

    // Runs once the controls exist: shows the members, sets up the back-end buttons,
    // the emulation flag and the user name, and makes the first listing.
    bool OnInitDialog();

    // true: the controls' states into the members; false: the members into the controls.
    void UpdateData(bool saveAndValidate);

    void UpdateSimpleOptions();
    void UpdateModuleOptions();
    void OnModeChange();

    void OnUsePsapi();
    void OnUseToolhelp();
    void ListProcesses();
    void CopyAllToClipboard();

    // Runs the handler of a button or command id; false when it has none.
    bool OnCommand(int id);

    // Whether a system-menu command is the About entry.
    static bool IsAboutCommand(unsigned id) { return (id & ~0xFu) == 16u; }

    // A size notification with the window's new outer rectangle.
    void OnSize(int type, const DialogRect& outer) { m_layout.OnSize(type, outer, m_controls); }

    // Where the icon of the minimised window is drawn in its client area.
    static DialogRect MinimisedIconRect(int clientWidth, int clientHeight, int iconWidth, int iconHeight);

    // The options the members hold now, as the report builder takes them.
    ListOptions CurrentOptions() const;

    const CResizeLayout& Layout() const { return m_layout; }

    // The members, as their controls and the mode set them.
    ActivityTable m_activityTable;  // the processor times seen at the previous listing
    std::wstring m_userName;  // at most kUserNameCapacity - 1 characters
    std::int32_t m_enumMethod = 0;
    int m_showPid = 0;
    int m_versionInfo = 1;
    int m_showParentPid = 0;
    int m_showCommand = 0;
    int m_activity = 0;
    int m_markupFormat = 0;  // MarkupFormat; -1 when no button of the group is selected
    int m_hideSystem = 0;
    int m_hideUser = 0;
    int m_modulesMode = 0;
    int m_servicesMode = 0;
    int m_hideWindows = 0;
    int m_hideOwn = 0;
    int m_simple = 1;
    std::int32_t m_listMode = ListMode::Simple;

private:
    void SetUpBackEnds();
    void ReadUserName();

    std::vector<BackEnd> m_backEnds;  // the lister's, one per back-end button

    IDialogControls& m_controls;
    // The report view, keeping where the text from outside sits for the export.
    CMarkedReportView m_report;
    IClipboard& m_clipboard;
    IReportLister& m_lister;
    CResizeLayout m_layout;
};
