// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/SystemVersion.h"

#include "platform/CoreCalls.h"

namespace sys {

bool IsNtVersionAtLeast(DWORD major, DWORD minor)
{
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof(info);
    // A version that cannot be read answers false for every version asked.
    if (!sys::GetVersionExW(&info)) {
        return false;
    }
    // The minor version counts only when the majors are equal, so 10.0 passes a check for 6.2 even
    // though 0 is less than 2.
    return info.dwPlatformId == VER_PLATFORM_WIN32_NT &&
           (info.dwMajorVersion > major || (info.dwMajorVersion == major && info.dwMinorVersion >= minor));
}

}  // namespace sys
