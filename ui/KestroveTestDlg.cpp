// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/KestroveTestDlg.h"

#include <iterator>
#include <string_view>

#include "report/Clipboard.h"
#include "report/MarkupExport.h"
#include "report/ReportView.h"
#include "ui/ControlIds.h"
#include "ui/ReportLister.h"

namespace {

// The back-end buttons, in the order of the lister's back ends.
constexpr int kBackEndButtons[] = {ControlId::UsePsapi, ControlId::UseToolhelp};

// The per-process options that Simple mode disables.
constexpr int kProcessOptions[] = {ControlId::ShowPid,     ControlId::ShowParentPid, ControlId::VersionInfo,
                                   ControlId::ShowCommand, ControlId::Activity,      ControlId::HideSystem,
                                   ControlId::HideUser};

}  // namespace

// Only references are kept, except the report, held as a CMarkedReportView constructed from the
// given view.
CKestroveTestDlg::CKestroveTestDlg(IDialogControls& controls, ReportView& report, IClipboard& clipboard,
                                   IReportLister& lister)
    : m_controls(controls), m_report(report), m_clipboard(clipboard), m_lister(lister)
{
}

bool CKestroveTestDlg::OnInitDialog()
{
    // The members' defaults reach the controls first: VersionInfo checked, BBCode selected as
    // format 0, the mode box on Simple.
    UpdateData(false);

    SetUpBackEnds();

    m_listMode = ListMode::Simple;
    // With m_simple still 1, this disables the per-process options and clears m_modulesMode; its
    // read-back takes m_listMode from the mode box, which the first UpdateData set from the same
    // value.
    UpdateSimpleOptions();

    // Copy stays off until a listing runs; ListProcesses turns it on, so after the first listing
    // below it is enabled.
    m_controls.EnableControl(ControlId::CopyAll, false);
    // Read before the listing, which hands the name to the lister.
    ReadUserName();
    ListProcesses();
    return true;
}

// The back-end buttons, one per back end the lister offers: the Windows listing has
// PSAPI and Toolhelp, a system with one back end shows one button. A back end that
// does not work has its button disabled; the default one is checked (by its bits, so
// that a choice of both checks both).
void CKestroveTestDlg::SetUpBackEnds()
{
    m_backEnds = m_lister.BackEnds();
    m_enumMethod = m_lister.DefaultBackEnd();
    for (std::size_t i = 0; i < std::size(kBackEndButtons); ++i) {
        const int button = kBackEndButtons[i];
        // With a single back end the Toolhelp button is hidden, and OnUseToolhelp then leaves
        // m_enumMethod as it was.
        if (i >= m_backEnds.size()) {
            m_controls.ShowControl(button, false);
            continue;
        }
        m_controls.SetControlText(button, m_backEnds[i].caption);
        if (!m_backEnds[i].usable) {
            m_controls.EnableControl(button, false);
        }
        // Nothing unchecks a button here; one whose bits the default lacks keeps the state the
        // controls already had.
        if ((m_enumMethod & m_backEnds[i].id) != 0) {
            m_controls.SetCheck(button, 1);
        }
    }
}

void CKestroveTestDlg::ReadUserName()
{
    // The name as a record holds it: 255 characters at most.
    m_userName = m_lister.UserName();
    // A name of 256 characters or more cannot fit 256 elements with a terminator, so it is dropped
    // entirely, not cut.
    if (m_userName.size() >= kUserNameCapacity) {
        m_userName.clear();
    }
}

void CKestroveTestDlg::UpdateData(bool saveAndValidate)
{
    // One pairing of id and member serves both directions: a control's check into the member, or
    // the member into the control.
    const auto exchangeCheck = [&](int id, int& member) {
        if (saveAndValidate) {
            member = m_controls.GetCheck(id);
        } else {
            m_controls.SetCheck(id, member);
        }
    };
    exchangeCheck(ControlId::ShowPid, m_showPid);
    exchangeCheck(ControlId::VersionInfo, m_versionInfo);
    exchangeCheck(ControlId::ShowParentPid, m_showParentPid);
    exchangeCheck(ControlId::ShowCommand, m_showCommand);
    exchangeCheck(ControlId::Activity, m_activity);
    exchangeCheck(ControlId::HideSystem, m_hideSystem);
    exchangeCheck(ControlId::HideUser, m_hideUser);

    // The radio group's value is the place of its selected button in the group.
    const int groupSize = static_cast<int>(std::size(kMarkupGroup));
    if (saveAndValidate) {
        // Stays -1 when no button is checked; TikiWiki checked gives 2, its place in kMarkupGroup.
        // Writing back, a value outside 0 to 3 unchecks all four.
        m_markupFormat = -1;
        for (int i = 0; i < groupSize; ++i) {
            if (m_controls.GetCheck(kMarkupGroup[i]) != 0) {
                m_markupFormat = i;
                break;
            }
        }
    } else {
        for (int i = 0; i < groupSize; ++i) {
            m_controls.SetCheck(kMarkupGroup[i], i == m_markupFormat ? 1 : 0);
        }
    }

    exchangeCheck(ControlId::HideWindows, m_hideWindows);
    exchangeCheck(ControlId::HideOwn, m_hideOwn);

    if (saveAndValidate) {
        // The selected index is the listing mode in kListModeNames order; -1 when the box has no
        // selection.
        m_listMode = m_controls.GetCurSel(ControlId::ListMode);
    } else {
        m_controls.SetCurSel(ControlId::ListMode, m_listMode);
    }
}

void CKestroveTestDlg::UpdateSimpleOptions()
{
    UpdateData(true);
    const bool enabled = m_simple == 0;
    for (const int id : kProcessOptions) {
        m_controls.EnableControl(id, enabled);
    }
    // The hide-window options change here only while module mode is on; otherwise they keep what
    // UpdateModuleOptions set.
    if (m_modulesMode != 0) {
        m_controls.EnableControl(ControlId::HideWindows, enabled);
        m_controls.EnableControl(ControlId::HideOwn, enabled);
    }
    // Cleared after the step above, so that step still saw the old module flag.
    if (m_simple != 0) {
        m_modulesMode = 0;
    }
    UpdateData(false);
}

// m_modulesMode is not exchanged by UpdateData; only OnModeChange and UpdateSimpleOptions change
// it.
void CKestroveTestDlg::UpdateModuleOptions()
{
    UpdateData(true);
    const bool enabled = m_modulesMode != 0;
    m_controls.EnableControl(ControlId::HideOwn, enabled);
    m_controls.EnableControl(ControlId::HideWindows, enabled);
}

// Order matters: m_simple is set before UpdateSimpleOptions uses it, m_modulesMode after it
// because Simple mode clears it. Choosing Processes + Modules gives m_simple 0, the process
// options enabled, m_modulesMode 1, HideWindows and HideOwn enabled.
void CKestroveTestDlg::OnModeChange()
{
    UpdateData(true);
    m_simple = m_listMode == ListMode::Simple ? 1 : 0;
    UpdateData(false);
    UpdateSimpleOptions();
    m_modulesMode = m_listMode == ListMode::ProcessesModules ? 1 : 0;
    UpdateData(false);
    UpdateModuleOptions();
    m_servicesMode = m_listMode == ListMode::ProcessesServices || m_listMode == ListMode::ServicesOnly ? 1 : 0;
}

void CKestroveTestDlg::OnUsePsapi()
{
    if (!m_backEnds.empty()) {
        // The first back end's id replaces the whole value, including a combined default; with no
        // back ends nothing changes.
        m_enumMethod = m_backEnds[0].id;
    }
}

void CKestroveTestDlg::OnUseToolhelp()
{
    if (m_backEnds.size() > 1) {
        m_enumMethod = m_backEnds[1].id;
    }
}

// Reads members only, so callers run UpdateData(true) first; checkFiles is always Recognised, as
// no control sets it.
ListOptions CKestroveTestDlg::CurrentOptions() const
{
    ListOptions options;
    options.listMode = m_listMode;
    options.enumMethod = m_enumMethod;
    options.showPid = m_showPid;
    options.versionInfo = m_versionInfo;
    options.showParentPid = m_showParentPid;
    options.showCommand = m_showCommand;
    options.activity = m_activity;
    options.hideSystem = m_hideSystem;
    options.hideUser = m_hideUser;
    options.hideWindows = m_hideWindows;
    options.hideOwn = m_hideOwn;
    options.checkFiles = CheckFiles::Recognised;
    options.simple = m_simple;
    options.modulesMode = m_modulesMode;
    options.servicesMode = m_servicesMode;
    return options;
}

void CKestroveTestDlg::ListProcesses()
{
    UpdateData(true);
    m_controls.EnableControl(ControlId::CopyAll, true);
    // The wait cursor covers only the lister's call; the text it returns becomes the process count
    // box's text.
    m_controls.ShowWaitCursor(true);
    const std::wstring count = m_lister.List(CurrentOptions(), m_userName, m_activityTable, m_report);
    m_controls.ShowWaitCursor(false);
    m_controls.SetControlText(ControlId::ProcessCount, count);
}

void CKestroveTestDlg::CopyAllToClipboard()
{
    // The mark-up group is read first so the export uses the button checked now; the qualified
    // call below runs the free function of this name, not this member.
    UpdateData(true);
    ::CopyAllToClipboard(m_report, static_cast<MarkupFormat>(m_markupFormat), m_clipboard);
}

bool CKestroveTestDlg::OnCommand(int id)
{
    // Exit, Cancel, the mode box and About have no case here and give false.
    switch (id) {
    case ControlId::ListProcesses:
        ListProcesses();
        return true;
    case ControlId::UsePsapi:
        OnUsePsapi();
        return true;
    case ControlId::UseToolhelp:
        OnUseToolhelp();
        return true;
    case ControlId::CopyAll:
        CopyAllToClipboard();
        return true;
    case CommandId::UpdateModuleOptions:
        UpdateModuleOptions();
        return true;
    case CommandId::UpdateSimpleOptions:
        UpdateSimpleOptions();
        return true;
    default:
        return false;
    }
}

// A 36 by 36 client with a 32 by 32 icon gives a 2, 2 corner; with 37 the odd pixel goes left: (37
// - 32 + 1) / 2 = 3.
DialogRect CKestroveTestDlg::MinimisedIconRect(int clientWidth, int clientHeight, int iconWidth, int iconHeight)
{
    // Integer division truncates toward zero, also when the icon is the larger.
    return {(clientWidth - iconWidth + 1) / 2, (clientHeight - iconHeight + 1) / 2, iconWidth, iconHeight};
}
