// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/fake/FakeServices.h"

#include <algorithm>

namespace sys {

// Appended after all earlier late services; Find sees the record at once, so OpenServiceW can open
// it before any enumeration lists it.
void CFakeServices::AddServiceAfterCall(int calls, ServiceRecord record)
{
    m_lateServices.push_back({calls, std::move(record)});
}

DWORD CFakeServices::Open(LPCWSTR machineName, LPCWSTR databaseName, DWORD access, SC_HANDLE& handle)
{
    m_calls.emplace_back("OpenSCManagerW");
    m_openedLocalDefault = machineName == nullptr && databaseName == nullptr;
    m_openedAccess = access;
    handle = nullptr;
    if (m_openError != ERROR_SUCCESS) {
        return m_openError;
    }
    // Granted access is kept only on success, so a failed open does not change what later
    // enumerations may do.
    m_grantedAccess = access;
    // Every successful open returns the same tag address, so this count is what tells an open
    // manager from a closed one.
    ++m_openManagers;
    handle = Handle();
    return ERROR_SUCCESS;
}

DWORD CFakeServices::Enumerate(SC_HANDLE manager, SC_ENUM_TYPE infoLevel, DWORD serviceType, DWORD serviceState,
                               BYTE* services, DWORD bufferSize, LPDWORD bytesNeeded, LPDWORD servicesReturned,
                               LPDWORD resumeHandle, LPCWSTR groupName)
{
    m_calls.emplace_back("EnumServicesStatusExW");
    // Recorded before any check, so failing calls show here too; a null resumeHandle is stored as
    // 0.
    m_enumerations.push_back({infoLevel, serviceType, serviceState, bufferSize,
                              resumeHandle != nullptr ? *resumeHandle : 0, groupName != nullptr});
    // The number of enumerations made before this one: with AddServiceAfterCall(1, r), the first
    // call sees 0 and skips r, and the second sees 1 and lists it.
    const int callsBefore = static_cast<int>(m_enumerations.size()) - 1;

    // Checks run in this order: handle, granted access, level, output pointers, then the scripted
    // failure.
    if (manager != Handle() || m_openManagers == 0) {
        return ERROR_INVALID_HANDLE;
    }
    if ((m_grantedAccess & SC_MANAGER_ENUMERATE_SERVICE) == 0) {
        return ERROR_ACCESS_DENIED;
    }
    if (infoLevel != SC_ENUM_PROCESS_INFO) {
        return ERROR_INVALID_LEVEL;
    }
    if (bytesNeeded == nullptr || servicesReturned == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    // The scripted failure wins over any buffer size, and reports that nothing is needed and
    // nothing returned.
    if (m_enumerationError != ERROR_SUCCESS) {
        *bytesNeeded = 0;
        *servicesReturned = 0;
        return m_enumerationError;
    }

    std::vector<ServiceRecord> present;
    auto take = [&](const ServiceRecord& record) {
        // Any non-empty group name filters out every service; only a null or empty one lets
        // matching records through.
        if (ServiceRecordMatches(record, serviceType, serviceState) && (groupName == nullptr || *groupName == L'\0')) {
            present.push_back(record);
        }
    };
    for (const ServiceRecord& record : m_services) {
        take(record);
    }
    for (const LateService& late : m_lateServices) {
        if (late.afterCalls <= callsBefore) {
            take(late.record);
        }
    }
    return WriteServiceRecords(present, services, bufferSize, bytesNeeded, servicesReturned, resumeHandle);
}

int CFakeServices::OpenServices() const
{
    // Failed opens were recorded with closed set, so only handles actually given out are counted.
    return static_cast<int>(std::count_if(m_serviceHandles.begin(), m_serviceHandles.end(),
                                          [](const ServiceHandleUse& use) { return !use.closed; }));
}

CFakeServices::ServiceHandleUse* CFakeServices::UseOf(SC_HANDLE handle)
{
    // Entry i's handle is the address of tag i, so the manager's handle never matches here.
    for (std::size_t i = 0; i < m_serviceHandles.size(); ++i) {
        if (ServiceHandle(i) == handle) {
            return &m_serviceHandles[i];
        }
    }
    return nullptr;
}

const ServiceRecord* CFakeServices::Find(const std::wstring& serviceName) const
{
    for (const ServiceRecord& record : m_services) {
        if (record.serviceName == serviceName) {
            return &record;
        }
    }
    for (const LateService& late : m_lateServices) {
        if (late.record.serviceName == serviceName) {
            return &late.record;
        }
    }
    return nullptr;
}

DWORD CFakeServices::OpenService(SC_HANDLE manager, LPCWSTR serviceName, DWORD access, SC_HANDLE& handle)
{
    handle = nullptr;
    if (manager != Handle() || m_openManagers == 0) {
        return ERROR_INVALID_HANDLE;
    }
    // Once as many opens as tags were made, failed ones included, no new handle address exists and
    // every further open fails.
    if (serviceName == nullptr || m_serviceHandles.size() >= m_serviceTags.size()) {
        return ERROR_INVALID_PARAMETER;
    }
    // Every attempt is recorded, closed until it succeeds; scripted denials are checked before
    // existence, so a denied name need not exist.
    m_serviceHandles.push_back({serviceName, access, {}, true});
    const auto denied = m_serviceErrors.find(serviceName);
    if (denied != m_serviceErrors.end()) {
        return denied->second;
    }
    if (Find(serviceName) == nullptr) {
        return ERROR_SERVICE_DOES_NOT_EXIST;
    }
    m_serviceHandles.back().closed = false;
    handle = ServiceHandle(m_serviceHandles.size() - 1);
    return ERROR_SUCCESS;
}

DWORD CFakeServices::QueryConfig(SC_HANDLE service, LPQUERY_SERVICE_CONFIGW config, DWORD bufferSize,
                                 LPDWORD bytesNeeded)
{
    ServiceHandleUse* use = UseOf(service);
    if (use == nullptr || use->closed) {
        return ERROR_INVALID_HANDLE;
    }
    use->configBufferSizes.push_back(bufferSize);
    if ((use->access & SERVICE_QUERY_CONFIG) == 0) {
        return ERROR_ACCESS_DENIED;
    }
    const ServiceRecord* found = Find(use->serviceName);
    if (found == nullptr) {
        return ERROR_SERVICE_DOES_NOT_EXIST;
    }
    ServiceRecord record = *found;
    const auto growth = m_configGrowth.find(use->serviceName);
    // The counter starts at 0 and is read before its increment: with growth 10, the first query
    // gives the path as set, and each later one gives ten more x characters.
    if (growth != m_configGrowth.end() && m_configQueries[use->serviceName]++ > 0) {
        record.binaryPath.append(growth->second, L'x');
    }
    return WriteServiceConfig(record, reinterpret_cast<BYTE*>(config), bufferSize, bytesNeeded);
}

DWORD CFakeServices::Close(SC_HANDLE handle)
{
    // Service handles are tried first; closing one twice fails, and neither case is recorded in
    // Calls().
    if (ServiceHandleUse* use = UseOf(handle)) {
        if (use->closed) {
            return ERROR_INVALID_HANDLE;
        }
        use->closed = true;
        return ERROR_SUCCESS;
    }
    m_calls.emplace_back("CloseServiceHandle");
    // Any other handle must be the manager's tag with at least one open left.
    if (handle != Handle() || m_openManagers == 0) {
        return ERROR_INVALID_HANDLE;
    }
    --m_openManagers;
    return ERROR_SUCCESS;
}

}  // namespace sys
