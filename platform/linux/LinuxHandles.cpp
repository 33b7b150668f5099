// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/linux/LinuxHandles.h"

namespace sys {

DWORD procfs::ErrorOf(ProcResult result)
{
    switch (result) {
    case ProcResult::Ok:
        return ERROR_SUCCESS;
    case ProcResult::Gone:
        return ERROR_INVALID_PARAMETER;
    case ProcResult::Denied:
        return ERROR_ACCESS_DENIED;
    case ProcResult::NoResources:
        return ERROR_NOT_ENOUGH_MEMORY;
    case ProcResult::Failed:
        break;
    }
    return ERROR_READ_FAULT;
}

HANDLE CLinuxHandles::Add(std::unique_ptr<CLinuxHandle> handle)
{
    // Multiples of four from 4, as the system's own handles: never null, never
    // INVALID_HANDLE_VALUE, and 64 bits do not run out within a run.
    HANDLE value = reinterpret_cast<HANDLE>(++m_issued * 4);
    m_handles.emplace(value, std::move(handle));
    return value;
}

bool CLinuxHandles::Close(HANDLE handle)
{
    return m_handles.erase(handle) != 0;
}

}  // namespace sys
