// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/cli/HostName.h"

#include <unistd.h>

#include "text/Utf8.h"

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
