// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/NativeSource.h"

#include "platform/System.h"
#include "platform/linux/LinuxSystem.h"
#include "sources/windows/WindowsSource.h"

std::unique_ptr<SnapshotSource> MakeNativeSource()
{
    sys::Install(&sys::NativeSystem());
    return std::make_unique<CWindowsSource>();
}
