// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/NativeSource.h"

#include "sources/linux/LinuxSource.h"

std::unique_ptr<SnapshotSource> MakeNativeSource()
{
    // The Linux back end, owned by the caller.
    return std::make_unique<sys::CLinuxSource>();
}
