// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/NativeSource.h"

#include "platform/System.h"
#include "platform/win32/Win32System.h"
#include "sources/windows/WindowsSource.h"

std::unique_ptr<SnapshotSource> MakeNativeSource()
{
    // The engine reaches Windows through the Win32 calls of the system in force.
    sys::Install(&sys::NativeSystem());
    return std::make_unique<CWindowsSource>();
}
