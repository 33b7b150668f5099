// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/win32/AboutDlg.h"

#include "ui/win32/ResourceIds.h"

// Blocks in the dialog manager's own modal loop and returns the id given to EndDialog, or -1 when
// the dialog could not be made.
INT_PTR CAboutDlg::DoModal(HINSTANCE instance, HWND owner)
{
    return ::DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_KESTROVE_ABOUT), owner, &CAboutDlg::DialogProc, 0);
}

INT_PTR CALLBACK CAboutDlg::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    // TRUE lets the dialog manager focus the first control with a tab stop.
    case WM_INITDIALOG:
        return TRUE;
    case WM_COMMAND:
        // Escape and the close box both arrive as IDCANCEL.
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            ::EndDialog(window, LOWORD(wParam));
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}
