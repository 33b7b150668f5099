// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/cli/HostName.h"

#include <windows.h>

std::wstring HostName()
{
    wchar_t name[256] = {};
    DWORD size = 256;
    // A name longer than the buffer makes the call fail, and then the result is empty.
    if (!::GetComputerNameExW(ComputerNameDnsHostname, name, &size)) {
        return {};
    }
    return std::wstring(name, size);
}
