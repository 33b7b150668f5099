// SPDX-License-Identifier: GPL-2.0-or-later
// The ids of the main dialog's controls and commands. The window toolkits name their
// controls after them, and the resize rule sorts controls by them.
#pragma once

struct ControlId {
    static constexpr int Exit = 1;    // the dialog's OK command
    static constexpr int Cancel = 2;  // Escape and the close box
    static constexpr int ListProcesses = 1000;
    static constexpr int UsePsapi = 1001;
    static constexpr int UseToolhelp = 1002;
    static constexpr int CopyAll = 1004;
    static constexpr int ProcessCount = 1008;
    static constexpr int ShowPid = 1009;
    static constexpr int Report = 1012;
    static constexpr int VersionInfo = 1014;
    static constexpr int ShowParentPid = 1015;
    static constexpr int ShowCommand = 1017;
    static constexpr int Activity = 1018;
    static constexpr int BBCode = 1019;  // first of the mark-up group
    static constexpr int HideSystem = 1020;
    static constexpr int HideUser = 1021;
    static constexpr int Html = 1022;
    static constexpr int TikiWiki = 1023;
    static constexpr int Plain = 1024;
    static constexpr int HideWindows = 1026;
    static constexpr int HideOwn = 1027;
    static constexpr int ListMode = 1030;
    // The static label: all bits set, so it sorts above every other id.
    static constexpr int Static = -1;
};

// Commands that no control carries; the dialog runs their handlers itself.
struct CommandId {
    static constexpr int UpdateModuleOptions = 1025;
    static constexpr int UpdateSimpleOptions = 1028;
    static constexpr int About = 16;  // the system menu's About entry
};

// The mark-up radio group in its order: the group's value is the index in this list,
// which is not the buttons' order on screen.
inline constexpr int kMarkupGroup[] = {ControlId::BBCode, ControlId::Html, ControlId::TikiWiki, ControlId::Plain};
