// SPDX-License-Identifier: GPL-2.0-or-later
// A rectangle in pixels: a window's outer rectangle on screen, or a control's in its
// dialog's client area.
#pragma once

struct DialogRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    bool operator==(const DialogRect&) const = default;
};
