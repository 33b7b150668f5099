#include "platform/linux/LinuxSystem.h"

#include "platform/linux/LinuxCore.h"
#include "platform/linux/LinuxProcesses.h"

namespace sys {

CLinuxSystem::CLinuxSystem() = default;

CLinuxSystem::~CLinuxSystem() = default;

CLinuxSystem& NativeSystem()
{
    static CLinuxSystem system;
    return system;
}

}  // namespace sys
