// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/linux/LinuxServices.h"
#include "platform/linux/LinuxSystem.h"

namespace sys {

CLinuxServices& CLinuxSystem::Services()
{
    // The services object is made on the first call from any thread, exactly once under
    // std::call_once; a concurrent caller waits until it exists before using it.
    std::call_once(m_servicesMade, [this] { m_services = std::make_unique<CLinuxServices>(); });
    return *m_services;
}

SC_HANDLE CLinuxSystem::OpenSCManagerW(LPCWSTR machineName, LPCWSTR databaseName, DWORD access)
{
    SC_HANDLE handle = nullptr;
    // Open reports an error code and fills handle through the reference; on failure that code
    // becomes the last error and null is returned, whatever handle holds.
    const DWORD error = Services().Open(machineName, databaseName, access, handle);
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return nullptr;
    }
    return handle;
}

BOOL CLinuxSystem::EnumServicesStatusExW(SC_HANDLE manager, SC_ENUM_TYPE infoLevel, DWORD serviceType,
                                         DWORD serviceState, BYTE* services, DWORD bufferSize, LPDWORD bytesNeeded,
                                         LPDWORD servicesReturned, LPDWORD resumeHandle, LPCWSTR groupName)
{
    // Enumerate returns a status code; any code but ERROR_SUCCESS becomes the last error, with
    // FALSE returned.
    const DWORD error = Services().Enumerate(manager, infoLevel, serviceType, serviceState, services, bufferSize,
                                             bytesNeeded, servicesReturned, resumeHandle, groupName);
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return FALSE;
    }
    return TRUE;
}

BOOL CLinuxSystem::CloseServiceHandle(SC_HANDLE handle)
{
    // Close's error code is turned into the Win32 convention of FALSE plus last error.
    const DWORD error = Services().Close(handle);
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return FALSE;
    }
    return TRUE;
}

}  // namespace sys
