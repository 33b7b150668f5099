// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/fake/FakeServices.h"

namespace sys {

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
    m_grantedAccess = access;
    ++m_openManagers;
    handle = Handle();
    return ERROR_SUCCESS;
}

DWORD CFakeServices::Enumerate(SC_HANDLE manager, SC_ENUM_TYPE infoLevel, DWORD serviceType, DWORD serviceState,
                               BYTE* services, DWORD bufferSize, LPDWORD bytesNeeded, LPDWORD servicesReturned,
                               LPDWORD resumeHandle, LPCWSTR groupName)
{
    m_calls.emplace_back("EnumServicesStatusExW");
    m_enumerations.push_back({infoLevel, serviceType, serviceState, bufferSize,
                              resumeHandle != nullptr ? *resumeHandle : 0, groupName != nullptr});
    const int callsBefore = static_cast<int>(m_enumerations.size()) - 1;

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
    if (m_enumerationError != ERROR_SUCCESS) {
        *bytesNeeded = 0;
        *servicesReturned = 0;
        return m_enumerationError;
    }

    std::vector<ServiceRecord> present;
    auto take = [&](const ServiceRecord& record) {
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

DWORD CFakeServices::Close(SC_HANDLE handle)
{
    m_calls.emplace_back("CloseServiceHandle");
    if (handle != Handle() || m_openManagers == 0) {
        return ERROR_INVALID_HANDLE;
    }
    --m_openManagers;
    return ERROR_SUCCESS;
}

}  // namespace sys
