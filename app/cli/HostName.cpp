// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/cli/HostName.h"

#ifdef _WIN32

#include <windows.h>

std::wstring HostName()
{
    wchar_t name[256] = {};
    DWORD size = 256;
    if (!GetComputerNameExW(ComputerNameDnsHostname, name, &size)) {
        return {};
    }
    return std::wstring(name, size);
}

#else

#include <unistd.h>

#include "platform/Utf8.h"

std::wstring HostName()
{
    // POSIX leaves the name unterminated when it is cut; one byte more than the
    // largest name Linux allows keeps a terminator.
    char name[256] = {};
    if (gethostname(name, sizeof(name) - 1) != 0) {
        return {};
    }
    return sys::Utf8ToWide(name);
}

#endif
