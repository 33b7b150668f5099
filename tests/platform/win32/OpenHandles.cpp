// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/platform/win32/OpenHandles.h"

DWORD OpenHandleCount()
{
    DWORD count = 0;
    if (::GetProcessHandleCount(::GetCurrentProcess(), &count) && count > 0) {
        return count;
    }
    // Handle values are multiples of 4, the lowest free one is handed out first.
    count = 0;
    for (ULONG_PTR value = 4; value < 0x10000; value += 4) {
        DWORD flags = 0;
        if (::GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) {
            ++count;
        }
    }
    return count;
}
