// SPDX-License-Identifier: GPL-2.0-or-later
// Keeps the dialog's controls in place as the window is resized: the report view
// stretches, the bottom row moves down, the right-hand column moves right, and the
// bottom-right buttons move both ways.
#pragma once

#include "ui/DialogControls.h"
#include "ui/DialogRect.h"

enum class ResizeClass {
    None,          // ids 0 and 3 to 999: left alone
    Stretch,       // grows with the window
    RightAndDown,  // keeps its distance to the bottom-right corner
    Down,          // keeps its distance to the bottom edge
    Right,         // keeps its distance to the right edge
};

ResizeClass ResizeClassOf(int id);

// The size notification's type.
struct SizeType {
    static constexpr int Restored = 0;
    static constexpr int Minimized = 1;
    static constexpr int Maximized = 2;
};

class CResizeLayout {
public:
    // One size notification, with the window's new outer rectangle. The first one
    // (before the controls exist) only records the rectangle; later ones move every
    // child by the change in outer size. Minimised notifications are ignored, so
    // restoring moves nothing.
    void OnSize(int type, const DialogRect& outer, IDialogControls& controls);

    const DialogRect& PreviousRect() const { return m_previous; }

private:
    DialogRect m_previous;  // empty until the first notification
};
