// SPDX-License-Identifier: GPL-2.0-or-later
// Drives a running Kestrove window from outside, as a user would: chooses a listing
// mode, ticks "Show PID" and "Show Parent PID", presses "List processes", and waits
// until the count box shows the listing's count. For pictures of the window.
//
//   drive-window.exe MODE     (MODE: 0 Simple ... 4 Services only)
#include <windows.h>

#include <cstdlib>
#include <cwchar>
#include <initializer_list>

namespace {

HWND FindKestrove()
{
    for (int i = 0; i < 600; ++i) {
        if (HWND window = ::FindWindowW(nullptr, L"Kestrove"); window != nullptr && ::IsWindowVisible(window)) {
            return window;
        }
        ::Sleep(100);
    }
    return nullptr;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    const int mode = argc > 1 ? std::wcstol(argv[1], nullptr, 10) : 2;
    HWND window = FindKestrove();
    if (window == nullptr) {
        return 1;
    }
    HWND modes = ::GetDlgItem(window, 1030);
    ::SendMessageW(modes, CB_SETCURSEL, static_cast<WPARAM>(mode), 0);
    ::SendMessageW(window, WM_COMMAND, MAKEWPARAM(1030, CBN_SELCHANGE), reinterpret_cast<LPARAM>(modes));
    for (const int id : {1009, 1015}) {
        ::SendMessageW(::GetDlgItem(window, id), BM_SETCHECK, BST_CHECKED, 0);
    }
    HWND count = ::GetDlgItem(window, 1008);
    ::SendMessageW(count, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
    ::SendMessageW(::GetDlgItem(window, 1000), BM_CLICK, 0, 0);
    for (int i = 0; i < 600 && ::SendMessageW(count, WM_GETTEXTLENGTH, 0, 0) == 0; ++i) {
        ::Sleep(50);
    }
    return ::SendMessageW(count, WM_GETTEXTLENGTH, 0, 0) > 0 ? 0 : 1;
}
