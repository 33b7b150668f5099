#include "platform/linux/LinuxHandles.h"

namespace sys {

HANDLE CLinuxHandles::Add(std::unique_ptr<CLinuxHandle> handle)
{
    HANDLE value = handle.get();
    m_handles.emplace(value, std::move(handle));
    return value;
}

bool CLinuxHandles::Close(HANDLE handle)
{
    return m_handles.erase(handle) != 0;
}

}  // namespace sys
