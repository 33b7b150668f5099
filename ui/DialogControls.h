// SPDX-License-Identifier: GPL-2.0-or-later
// What the dialog's logic needs of its window: the controls' states by id, the
// children's rectangles for the resize, and the wait cursor. Each toolkit's window
// implements it; tests implement it in memory.
#pragma once

#include <string_view>
#include <vector>

#include "ui/DialogRect.h"

class IDialogControls {
public:
    virtual ~IDialogControls() = default;

    // Check boxes and radio buttons: 1 checked, 0 not.
    virtual int GetCheck(int id) const = 0;
    virtual void SetCheck(int id, int state) = 0;

    virtual bool IsControlEnabled(int id) const = 0;
    virtual void EnableControl(int id, bool enabled) = 0;

    // The mode box's selected index, -1 for none.
    virtual int GetCurSel(int id) const = 0;
    virtual void SetCurSel(int id, int index) = 0;

    // An edit box's text, or a button's caption.
    virtual void SetControlText(int id, std::wstring_view text) = 0;

    // Shows or hides a control.
    virtual void ShowControl(int id, bool shown) = 0;

    // The dialog's child windows in window order, by control id.
    virtual std::vector<int> ChildIds() const = 0;
    // A child's rectangle in the dialog's client area.
    virtual DialogRect ChildRect(int id) const = 0;
    // Moves a child, repainting it.
    virtual void MoveChild(int id, const DialogRect& rect) = 0;
    // Holds back the dialog's drawing while the resize moves its children.
    virtual void SuspendDrawing(bool suspend) = 0;

    // The wait cursor shows from the first call until the second.
    virtual void ShowWaitCursor(bool show) = 0;
};
