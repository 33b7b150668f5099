// SPDX-License-Identifier: GPL-2.0-or-later
// The About box of the native window: dialog template 100, closed by its OK button,
// Escape or the close box.
#pragma once

#include "ui/win32/Win32Headers.h"

class CAboutDlg {
public:
    // Shows the box modally, owned by the window given; returns when it closes.
    static INT_PTR DoModal(HINSTANCE instance, HWND owner);

private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};
