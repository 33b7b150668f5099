// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/System.h"

namespace sys {

namespace {

CSystem* g_installed = nullptr;

}  // namespace

CSystem& Current()
{
    // Built on first use and handed out whenever no system is installed, so Current always has an
    // object to return.
    static CSystem nothing;
    return g_installed ? *g_installed : nothing;
}

CSystem* Install(CSystem* system)
{
    CSystem* previous = g_installed;
    g_installed = system;
    return previous;
}

}  // namespace sys
