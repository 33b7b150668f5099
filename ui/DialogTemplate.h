// SPDX-License-Identifier: GPL-2.0-or-later
// The dialogs as resources describe them: caption, size and font, and each control
// with its id, kind, text, place and size in dialog units, in tab order. The window
// toolkits build their dialogs from these tables.
#pragma once

#include <span>

enum class ControlKind {
    RadioButton,        // automatic radio button
    CheckBox,           // automatic two-state check box
    PushButton,
    DefaultPushButton,  // runs on Enter
    StaticText,
    Icon,               // the application's icon
    ReadOnlyEdit,       // single line, border, scrolls horizontally
    DropDownList,       // combo box without an edit field; height is the open list's
    RichText,           // the report view
};

struct DialogItem {
    int id;
    ControlKind kind;
    const wchar_t* text;
    int x, y, width, height;  // dialog units
    bool group = false;       // starts a group (radio groups end at the next one)
    bool tabStop = false;
    bool disabled = false;
};

struct DialogTemplate {
    const wchar_t* caption;
    int width, height;  // dialog units, client area
    const wchar_t* fontName;
    int fontPoints;
    std::span<const DialogItem> items;
};

// Template 102, the main dialog.
const DialogTemplate& MainDialogTemplate();

// Template 100, the About box.
const DialogTemplate& AboutDialogTemplate();

// The mode box's items; the index is the listing mode.
inline constexpr const wchar_t* kListModeNames[] = {L"Simple", L"Processes only", L"Processes + Services",
                                                    L"Processes + Modules", L"Services only"};

// String 101: the About entry of the window's menu.
inline constexpr const wchar_t* kAboutMenuText = L"&About Kestrove...";
