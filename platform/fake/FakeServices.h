// SPDX-License-Identifier: GPL-2.0-or-later
// The fake's service manager: scripted services and drivers, access to the manager,
// and a record of the calls made, for tests to assert.
#pragma once

#include <map>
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
    // OpenServiceW of this service fails with this error.
    void DenyService(const std::wstring& serviceName, DWORD error = ERROR_ACCESS_DENIED)
    {
        m_serviceErrors[serviceName] = error;
    }
    // The service's configuration grows by this many characters after the first
    // QueryServiceConfigW of it, as when it is reconfigured between two calls.
    void GrowConfigAfterFirstQuery(const std::wstring& serviceName, std::size_t characters)
    {
        m_configGrowth[serviceName] = characters;
    }

    // What was called on the manager, in order: "OpenSCManagerW",
    // "EnumServicesStatusExW", "CloseServiceHandle" (of the manager).
    const std::vector<std::string>& Calls() const { return m_calls; }
    // One service handle's life: the name it was opened by and the access asked, the
    // buffer size of each QueryServiceConfigW on it, and whether it was closed.
    struct ServiceHandleUse {
        std::wstring serviceName;
        DWORD access = 0;
        std::vector<DWORD> configBufferSizes;
        bool closed = false;
    };
    // Every OpenServiceW, in order (failed ones too, with closed set).
    const std::vector<ServiceHandleUse>& ServiceHandles() const { return m_serviceHandles; }
    // Service handles opened and not closed.
    int OpenServices() const;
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
    DWORD OpenService(SC_HANDLE manager, LPCWSTR serviceName, DWORD access, SC_HANDLE& handle);
    DWORD QueryConfig(SC_HANDLE service, LPQUERY_SERVICE_CONFIGW config, DWORD bufferSize, LPDWORD bytesNeeded);

private:
    struct LateService {
        int afterCalls;
        ServiceRecord record;
    };
    SC_HANDLE Handle() { return reinterpret_cast<SC_HANDLE>(&m_handleTag); }
    // A service handle is the address of its entry in m_serviceTags: never the
    // manager's, never reused.
    SC_HANDLE ServiceHandle(std::size_t index) { return reinterpret_cast<SC_HANDLE>(&m_serviceTags[index]); }
    ServiceHandleUse* UseOf(SC_HANDLE handle);
    const ServiceRecord* Find(const std::wstring& serviceName) const;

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
    std::map<std::wstring, DWORD> m_serviceErrors;
    std::map<std::wstring, std::size_t> m_configGrowth;
    std::map<std::wstring, int> m_configQueries;
    std::vector<ServiceHandleUse> m_serviceHandles;
    // Fixed room so that the handles' addresses hold; a test opens far fewer.
    std::vector<char> m_serviceTags = std::vector<char>(4096);
};

}  // namespace sys
