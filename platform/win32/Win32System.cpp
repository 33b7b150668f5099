#include "platform/win32/Win32System.h"

namespace sys {

CWin32System& NativeSystem()
{
    static CWin32System system;
    return system;
}

}  // namespace sys
