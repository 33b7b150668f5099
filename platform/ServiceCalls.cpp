// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ServiceCalls.h"

#include <cstring>

#include "platform/System.h"

namespace sys {

// Each default fails the way a system without a service manager would. It sets
// ERROR_CALL_NOT_IMPLEMENTED as the last error on the system in force and returns a null handle or
// FALSE.
SC_HANDLE CServiceCalls::OpenSCManagerW(LPCWSTR, LPCWSTR, DWORD)
{
    Current().SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return nullptr;
}

BOOL CServiceCalls::EnumServicesStatusExW(SC_HANDLE, SC_ENUM_TYPE, DWORD, DWORD, BYTE*, DWORD, LPDWORD bytesNeeded,
                                          LPDWORD servicesReturned, LPDWORD, LPCWSTR)
{
    // The out counts are zeroed before failing, so a caller that reads them after the failure sees
    // no services and no size to retry with.
    if (bytesNeeded != nullptr) {
        *bytesNeeded = 0;
    }
    if (servicesReturned != nullptr) {
        *servicesReturned = 0;
    }
    Current().SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
}

BOOL CServiceCalls::CloseServiceHandle(SC_HANDLE)
{
    Current().SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
}

SC_HANDLE CServiceCalls::OpenServiceW(SC_HANDLE, LPCWSTR, DWORD)
{
    Current().SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return nullptr;
}

BOOL CServiceCalls::QueryServiceConfigW(SC_HANDLE, LPQUERY_SERVICE_CONFIGW, DWORD, LPDWORD bytesNeeded)
{
    // Zeroed for the same reason: a failed default must not look like ERROR_INSUFFICIENT_BUFFER
    // with a size to allocate.
    if (bytesNeeded != nullptr) {
        *bytesNeeded = 0;
    }
    Current().SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
}

// Each WINAPI function forwards to the system object in force, so the same call reaches the real
// platform or a test's fake.
SC_HANDLE WINAPI OpenSCManagerW(LPCWSTR machineName, LPCWSTR databaseName, DWORD access)
{
    return Current().OpenSCManagerW(machineName, databaseName, access);
}

BOOL WINAPI EnumServicesStatusExW(SC_HANDLE manager, SC_ENUM_TYPE infoLevel, DWORD serviceType, DWORD serviceState,
                                  BYTE* services, DWORD bufferSize, LPDWORD bytesNeeded, LPDWORD servicesReturned,
                                  LPDWORD resumeHandle, LPCWSTR groupName)
{
    return Current().EnumServicesStatusExW(manager, infoLevel, serviceType, serviceState, services, bufferSize,
                                           bytesNeeded, servicesReturned, resumeHandle, groupName);
}

BOOL WINAPI CloseServiceHandle(SC_HANDLE handle) { return Current().CloseServiceHandle(handle); }

SC_HANDLE WINAPI OpenServiceW(SC_HANDLE manager, LPCWSTR serviceName, DWORD access)
{
    return Current().OpenServiceW(manager, serviceName, access);
}

BOOL WINAPI QueryServiceConfigW(SC_HANDLE service, LPQUERY_SERVICE_CONFIGW config, DWORD bufferSize,
                                LPDWORD bytesNeeded)
{
    return Current().QueryServiceConfigW(service, config, bufferSize, bytesNeeded);
}

bool ServiceRecordMatches(const ServiceRecord& record, DWORD serviceType, DWORD serviceState)
{
    // The type filter is a mask, and a record passes when it shares any bit with it. For example,
    // SERVICE_WIN32 (0x30) passes a record of type SERVICE_WIN32_SHARE_PROCESS (0x20).
    if ((record.serviceType & serviceType) == 0) {
        return false;
    }
    // Every state except SERVICE_STOPPED counts as active, including the pending and paused
    // states. An active record then needs SERVICE_ACTIVE in the filter, and a stopped one needs
    // SERVICE_INACTIVE; SERVICE_STATE_ALL passes both.
    const bool active = record.currentState != SERVICE_STOPPED;
    return active ? (serviceState & SERVICE_ACTIVE) != 0 : (serviceState & SERVICE_INACTIVE) != 0;
}

namespace {

// Bytes a record takes in the buffer: the record and its two terminated strings.
std::uint64_t RecordBytes(const ServiceRecord& record)
{
    // The sum is taken in 64 bits so it is compared against the DWORD buffer size without
    // wrapping. Names of 3 and 5 characters add (4 + 6) * sizeof(wchar_t) bytes to the structure.
    return sizeof(ENUM_SERVICE_STATUS_PROCESSW) +
           (record.serviceName.size() + 1 + record.displayName.size() + 1) * sizeof(wchar_t);
}

// Copies a terminated string to the buffer at offset and returns its address there.
LPWSTR PlaceString(BYTE* buffer, std::size_t& offset, const std::wstring& text)
{
    // There is no bounds check here: the caller must have measured the space first. The offset
    // moves past the terminator, so consecutive calls pack strings back to back.
    auto* at = reinterpret_cast<LPWSTR>(buffer + offset);
    std::memcpy(buffer + offset, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    offset += (text.size() + 1) * sizeof(wchar_t);
    return at;
}

}  // namespace

DWORD WriteServiceConfig(const ServiceRecord& record, BYTE* buffer, DWORD bufferSize, LPDWORD bytesNeeded)
{
    // A null buffer with a zero size is accepted, so a caller can ask for the size first and then
    // allocate.
    if (bytesNeeded == nullptr || (buffer == nullptr && bufferSize != 0)) {
        return ERROR_INVALID_PARAMETER;
    }
    // The path, an empty load order group, no dependencies (a double terminator), the
    // account and the display name.
    const std::wstring account = (record.serviceType & SERVICE_WIN32) != 0 ? L"LocalSystem" : L"";
    // For a 10-character path, LocalSystem (11 characters) and a 4-character display name, this
    // gives 11 + 1 + 2 + 12 + 5 = 31 wide characters after the structure.
    const std::uint64_t needed =
        sizeof(QUERY_SERVICE_CONFIGW) +
        (record.binaryPath.size() + 1 + 1 + 2 + account.size() + 1 + record.displayName.size() + 1) * sizeof(wchar_t);
    *bytesNeeded = needed > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(needed);
    // *bytesNeeded is set before this check so the failing call still reports the size to retry
    // with. A size past the DWORD range is capped at its maximum.
    if (needed > bufferSize) {
        return ERROR_INSUFFICIENT_BUFFER;
    }
    // The structure is built on the stack and copied to the start of the buffer last, once its
    // pointers into the string area after it are known.
    QUERY_SERVICE_CONFIGW config{};
    config.dwServiceType = record.serviceType;
    config.dwStartType = record.startType;
    config.dwErrorControl = SERVICE_ERROR_NORMAL;
    std::size_t offset = sizeof(config);
    config.lpBinaryPathName = PlaceString(buffer, offset, record.binaryPath);
    config.lpLoadOrderGroup = PlaceString(buffer, offset, L"");
    // A one-character string holding L'\0', plus the terminator PlaceString adds, gives the two
    // terminators of an empty list.
    config.lpDependencies = PlaceString(buffer, offset, std::wstring(1, L'\0'));
    config.lpServiceStartName = PlaceString(buffer, offset, account);
    config.lpDisplayName = PlaceString(buffer, offset, record.displayName);
    std::memcpy(buffer, &config, sizeof(config));
    return ERROR_SUCCESS;
}

DWORD WriteServiceRecords(const std::vector<ServiceRecord>& records, BYTE* buffer, DWORD bufferSize,
                          LPDWORD bytesNeeded, LPDWORD servicesReturned, LPDWORD resumeHandle)
{
    // These are the same null rules as WriteServiceConfig. Both counts are zeroed before the index
    // check, so even an out-of-range resume index returns with them at zero.
    if (bytesNeeded == nullptr || servicesReturned == nullptr || (buffer == nullptr && bufferSize != 0)) {
        return ERROR_INVALID_PARAMETER;
    }
    *bytesNeeded = 0;
    *servicesReturned = 0;
    // The resume handle is an index into records, and a null handle starts at 0. An index equal to
    // the size is allowed: it returns no records and ERROR_SUCCESS.
    const std::size_t first = resumeHandle != nullptr ? *resumeHandle : 0;
    if (first > records.size()) {
        return ERROR_INVALID_PARAMETER;
    }

    // How many whole records fit, strings included.
    std::size_t count = 0;
    std::uint64_t used = 0;
    // The fill stops at the first record that does not fit, even if a later, smaller one would. A
    // 200-byte buffer with records of 120 and 100 bytes returns only the first.
    while (first + count < records.size() && used + RecordBytes(records[first + count]) <= bufferSize) {
        used += RecordBytes(records[first + count]);
        ++count;
    }

    // The fixed structures form an array at the start of the buffer, so the strings can only be
    // placed once count is known.
    std::size_t stringOffset = count * sizeof(ENUM_SERVICE_STATUS_PROCESSW);
    for (std::size_t i = 0; i < count; ++i) {
        const ServiceRecord& from = records[first + i];
        ENUM_SERVICE_STATUS_PROCESSW record{};
        record.lpServiceName = PlaceString(buffer, stringOffset, from.serviceName);
        record.lpDisplayName = PlaceString(buffer, stringOffset, from.displayName);
        record.ServiceStatusProcess.dwServiceType = from.serviceType;
        record.ServiceStatusProcess.dwCurrentState = from.currentState;
        // Only a running Win32 service reports that it accepts stop; drivers and services in any
        // other state report no controls.
        record.ServiceStatusProcess.dwControlsAccepted =
            from.currentState == SERVICE_RUNNING && (from.serviceType & SERVICE_WIN32) != 0 ? SERVICE_ACCEPT_STOP : 0;
        record.ServiceStatusProcess.dwProcessId = from.processId;
        record.ServiceStatusProcess.dwServiceFlags = from.serviceFlags;
        std::memcpy(buffer + i * sizeof(record), &record, sizeof(record));
    }
    *servicesReturned = static_cast<DWORD>(count);

    const std::size_t next = first + count;
    // When every remaining record was written, *bytesNeeded stays 0 and the handle returns to 0,
    // so a later enumeration starts from the first record.
    if (next == records.size()) {
        if (resumeHandle != nullptr) {
            *resumeHandle = 0;
        }
        return ERROR_SUCCESS;
    }
    // The total covers all the records not returned, not just the next one. Four 100-byte records
    // in a 250-byte buffer return two, with 200 bytes needed and the handle at 2.
    std::uint64_t needed = 0;
    for (std::size_t i = next; i < records.size(); ++i) {
        needed += RecordBytes(records[i]);
    }
    *bytesNeeded = needed > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(needed);
    if (resumeHandle != nullptr) {
        *resumeHandle = static_cast<DWORD>(next);
    }
    return ERROR_MORE_DATA;
}

}  // namespace sys
