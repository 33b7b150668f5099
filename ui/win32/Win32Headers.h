// SPDX-License-Identifier: GPL-2.0-or-later
// The system headers of the native window, with the same settings everywhere they are
// included: no min/max macros, the lean set of windows.h plus the rich-edit control.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <richedit.h>

// The system's wait and arrow cursors (IDC_WAIT and IDC_ARROW are the narrow forms
// unless the whole build is UNICODE).
inline HCURSOR SystemWaitCursor()
{
    return ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32514));
}

inline HCURSOR SystemArrowCursor()
{
    return ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
}
