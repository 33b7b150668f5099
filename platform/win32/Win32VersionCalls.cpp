// SPDX-License-Identifier: GPL-2.0-or-later
// The version section of CWin32System: version.dll reads the resources itself.
#include "platform/win32/Win32System.h"

namespace sys {

DWORD CWin32System::GetFileVersionInfoSizeW(LPCWSTR fileName, LPDWORD handle)
{
    return ::GetFileVersionInfoSizeW(fileName, handle);
}

BOOL CWin32System::GetFileVersionInfoW(LPCWSTR fileName, DWORD handle, DWORD size, LPVOID data)
{
    return ::GetFileVersionInfoW(fileName, handle, size, data);
}

BOOL CWin32System::VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* value, PUINT length)
{
    return ::VerQueryValueW(block, subBlock, value, length);
}

}  // namespace sys
