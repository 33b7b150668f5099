// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/win32/Win32System.h"

namespace sys {

CWin32System& NativeSystem()
{
    static CWin32System system;
    return system;
}

}  // namespace sys
