#include "platform/linux/LinuxSystem.h"

namespace sys {

CLinuxSystem::CLinuxSystem() = default;

CLinuxSystem::~CLinuxSystem() = default;

CLinuxSystem& NativeSystem()
{
    static CLinuxSystem system;
    return system;
}

}  // namespace sys
