// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/DialogTemplate.h"

#include "ui/ControlIds.h"

namespace {

using K = ControlKind;
using I = ControlId;

// Items omitted flags default to off. The group flag splits the radio buttons: UsePsapi starts the
// back-end pair and the static label ends it; BBCode starts the mark-up group, which runs through
// Plain until HideWindows starts the next. On screen the mark-up buttons run HTML (x 78), TikiWiki
// (120), BBCode (162), Plain (204), unlike their order here. HideWindows and HideOwn start
// disabled, and the mode box's height of 66 is its open list's.
constexpr DialogItem kMainItems[] = {
    {I::UsePsapi, K::RadioButton, L"Use PSAPI", 336, 6, 66, 10, true},
    {I::UseToolhelp, K::RadioButton, L"Use Toolhelp", 336, 18, 66, 10},
    {I::ListProcesses, K::DefaultPushButton, L"List processes", 12, 216, 60, 14, false, true},
    {I::CopyAll, K::PushButton, L"Copy all to clipboard", 252, 216, 78, 14, false, true},
    {I::Exit, K::PushButton, L"Exit", 360, 216, 50, 14, false, true},
    {I::Static, K::StaticText, L"Number of processes:", 336, 30, 72, 8, true},
    {I::ProcessCount, K::ReadOnlyEdit, L"", 336, 42, 72, 14, false, true},
    {I::ShowPid, K::CheckBox, L"Show PID", 336, 84, 66, 10, false, true},
    {I::Report, K::RichText, L"", 6, 6, 324, 204, false, true},
    {I::VersionInfo, K::CheckBox, L"VersionInfo", 336, 108, 66, 10, false, true},
    {I::ShowParentPid, K::CheckBox, L"Show Parent PID", 336, 96, 66, 10, false, true},
    {I::ShowCommand, K::CheckBox, L"Show Command", 336, 121, 66, 10, false, true},
    {I::Activity, K::CheckBox, L"Activity", 336, 132, 72, 10, false, true},
    {I::HideSystem, K::CheckBox, L"Hide System", 336, 150, 72, 10, true, true},
    {I::HideUser, K::CheckBox, L"Hide User", 336, 162, 72, 10, false, true},
    {I::BBCode, K::RadioButton, L"BBCode", 162, 216, 42, 10, true, true},
    {I::Html, K::RadioButton, L"HTML", 78, 216, 36, 10},
    {I::TikiWiki, K::RadioButton, L"TikiWiki", 120, 216, 41, 10},
    {I::Plain, K::RadioButton, L"Plain", 204, 216, 31, 10},
    {I::HideWindows, K::CheckBox, L"Hide Windows", 336, 193, 62, 10, true, true, true},
    {I::HideOwn, K::CheckBox, L"Hide Own", 336, 204, 47, 10, false, true, true},
    {I::ListMode, K::DropDownList, L"", 336, 60, 72, 66, false, true},
};

// Several entries share the Static id, so an id here does not name one control; the OK button
// carries the Exit id.
constexpr DialogItem kAboutItems[] = {
    {I::Static, K::Icon, L"", 11, 17, 20, 20},
    {I::Static, K::StaticText, L"Kestrove Version 1.1.3", 36, 6, 119, 8},
    {I::Static, K::StaticText, L"Free to use and to pass on.", 36, 18, 119, 8},
    {I::Exit, K::DefaultPushButton, L"OK", 178, 7, 50, 14, true, true},
    {I::Static, K::StaticText,
     L"Thanks to everyone who sent in the names\nof their security products.", 36, 30, 192, 18},
};

// Each span takes its length from its array, so adding an item to a table needs no count changed
// here.
constexpr DialogTemplate kMain{L"Kestrove", 412, 231, L"MS Sans Serif", 8, kMainItems};
constexpr DialogTemplate kAbout{L"About Kestrove", 235, 55, L"MS Sans Serif", 8, kAboutItems};

}  // namespace

// Both templates are constants with static storage, so the returned references and their item
// spans stay valid for the whole run.
const DialogTemplate& MainDialogTemplate()
{
    return kMain;
}

const DialogTemplate& AboutDialogTemplate()
{
    return kAbout;
}
