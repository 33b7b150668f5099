// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/linux/LinuxSystem.h"

#include "platform/linux/LinuxCore.h"
#include "platform/linux/LinuxFirewall.h"
#include "platform/linux/LinuxProcesses.h"
#include "platform/linux/LinuxServices.h"

namespace sys {

CLinuxSystem::CLinuxSystem() = default;

CLinuxSystem::CLinuxSystem(PackageSources packages, MillisecondClock versionsClock)
    : m_versions(std::move(packages), std::move(versionsClock))
{
}

// Defaulted here, where the family classes are complete, so the unique_ptr members can destroy
// them.
CLinuxSystem::~CLinuxSystem() = default;

CLinuxSystem& NativeSystem()
{
    // A function-local static: it is built once on the first call, with this machine's package
    // sources.
    static CLinuxSystem system(PackageSources::OfThisMachine());
    return system;
}

}  // namespace sys
