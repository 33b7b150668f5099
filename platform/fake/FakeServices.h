// SPDX-License-Identifier: GPL-2.0-or-later
// The fake's service manager: scripted services and drivers, access to the manager,
// and a record of the calls made, for tests to assert.
#pragma once

#include <string>
#include <vector>

#include "platform/ServiceCalls.h"

namespace sys {

class CFakeServices {
public:
    // One EnumServicesStatusExW call as the fake saw it.
    struct EnumerationCall {
        SC_ENUM_TYPE infoLevel;
        DWORD serviceType;
        DWORD serviceState;
        DWORD bufferSize;
        DWORD resumeHandle;  // as passed in; 0 when none was passed
        bool groupGiven;
    };

    // Services in the order the manager returns them.
    void AddService(ServiceRecord record) { m_services.push_back(std::move(record)); }
    // A service that shows up only once `calls` enumeration calls were made, at the end
    // of the list: installed while the program was between its two calls.
    void AddServiceAfterCall(int calls, ServiceRecord record);
    // OpenSCManagerW fails with this error.
    void DenyManager(DWORD error = ERROR_ACCESS_DENIED) { m_openError = error; }
    // Every enumeration fails outright with this error, whatever the buffer.
    void FailEnumeration(DWORD error) { m_enumerationError = error; }

    // What was called, in order: "OpenSCManagerW", "EnumServicesStatusExW",
    // "CloseServiceHandle".
    const std::vector<std::string>& Calls() const { return m_calls; }
    const std::vector<EnumerationCall>& Enumerations() const { return m_enumerations; }
    // Handles opened and not closed.
    int OpenManagers() const { return m_openManagers; }
    // The arguments of the last OpenSCManagerW.
    bool OpenedLocalDefault() const { return m_openedLocalDefault; }
    DWORD OpenedAccess() const { return m_openedAccess; }

    // The calls; each returns ERROR_SUCCESS or the error to fail with.
    DWORD Open(LPCWSTR machineName, LPCWSTR databaseName, DWORD access, SC_HANDLE& handle);
    DWORD Enumerate(SC_HANDLE manager, SC_ENUM_TYPE infoLevel, DWORD serviceType, DWORD serviceState, BYTE* services,
                    DWORD bufferSize, LPDWORD bytesNeeded, LPDWORD servicesReturned, LPDWORD resumeHandle,
                    LPCWSTR groupName);
    DWORD Close(SC_HANDLE handle);

private:
    struct LateService {
        int afterCalls;
        ServiceRecord record;
    };
    SC_HANDLE Handle() { return reinterpret_cast<SC_HANDLE>(&m_handleTag); }

    std::vector<ServiceRecord> m_services;
    std::vector<LateService> m_lateServices;
    DWORD m_openError = ERROR_SUCCESS;
    DWORD m_enumerationError = ERROR_SUCCESS;
    std::vector<std::string> m_calls;
    std::vector<EnumerationCall> m_enumerations;
    int m_openManagers = 0;
    bool m_openedLocalDefault = false;
    DWORD m_openedAccess = 0;
    DWORD m_grantedAccess = 0;
    int m_handleTag = 0;
};

}  // namespace sys
