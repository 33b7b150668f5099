// SPDX-License-Identifier: GPL-2.0-or-later
// The COM section of CWin32System: ole32 creates the system's own objects, the
// Windows Firewall manager among them.
#include "platform/win32/Win32System.h"

namespace sys {

HRESULT CWin32System::CoInitialize(LPVOID reserved) { return ::CoInitialize(reserved); }

HRESULT CWin32System::CoCreateInstance(REFCLSID classId, LPUNKNOWN outer, DWORD context, REFIID riid, LPVOID* object)
{
    return ::CoCreateInstance(classId, outer, context, riid, object);
}

void CWin32System::CoUninitialize() { ::CoUninitialize(); }

}  // namespace sys
