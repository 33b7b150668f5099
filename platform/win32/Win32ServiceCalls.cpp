// SPDX-License-Identifier: GPL-2.0-or-later
// The service section of CWin32System: the service control manager of advapi32.
#include "platform/win32/Win32System.h"

namespace sys {

SC_HANDLE CWin32System::OpenSCManagerW(LPCWSTR machineName, LPCWSTR databaseName, DWORD access)
{
    // The global qualifier is needed: unqualified, the name would find this member and call itself
    // without end. A null handle means failure, and the reason is left in the thread's last error.
    return ::OpenSCManagerW(machineName, databaseName, access);
}

BOOL CWin32System::EnumServicesStatusExW(SC_HANDLE manager, SC_ENUM_TYPE infoLevel, DWORD serviceType,
                                         DWORD serviceState, BYTE* services, DWORD bufferSize, LPDWORD bytesNeeded,
                                         LPDWORD servicesReturned, LPDWORD resumeHandle, LPCWSTR groupName)
{
    // Too small a buffer fails with ERROR_MORE_DATA and sets bytesNeeded; resumeHandle carries the
    // position on to the next call.
    return ::EnumServicesStatusExW(manager, infoLevel, serviceType, serviceState, services, bufferSize, bytesNeeded,
                                   servicesReturned, resumeHandle, groupName);
}

// Closes manager and service handles alike.
BOOL CWin32System::CloseServiceHandle(SC_HANDLE handle) { return ::CloseServiceHandle(handle); }

SC_HANDLE CWin32System::OpenServiceW(SC_HANDLE manager, LPCWSTR serviceName, DWORD access)
{
    return ::OpenServiceW(manager, serviceName, access);
}

BOOL CWin32System::QueryServiceConfigW(SC_HANDLE service, LPQUERY_SERVICE_CONFIGW config, DWORD bufferSize,
                                       LPDWORD bytesNeeded)
{
    // Too small a buffer fails with ERROR_INSUFFICIENT_BUFFER and sets bytesNeeded, so callers ask
    // for the size first.
    return ::QueryServiceConfigW(service, config, bufferSize, bytesNeeded);
}

}  // namespace sys
