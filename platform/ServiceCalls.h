// SPDX-License-Identifier: GPL-2.0-or-later
// The service control manager: installed services and drivers.
#pragma once

#include <string>
#include <vector>

#include "platform/Types.h"

#ifndef _WIN32

// Service types (a mask).
constexpr DWORD SERVICE_KERNEL_DRIVER = 0x00000001;
constexpr DWORD SERVICE_FILE_SYSTEM_DRIVER = 0x00000002;
constexpr DWORD SERVICE_ADAPTER = 0x00000004;
constexpr DWORD SERVICE_RECOGNIZER_DRIVER = 0x00000008;
constexpr DWORD SERVICE_DRIVER = SERVICE_KERNEL_DRIVER | SERVICE_FILE_SYSTEM_DRIVER | SERVICE_RECOGNIZER_DRIVER;
constexpr DWORD SERVICE_WIN32_OWN_PROCESS = 0x00000010;
constexpr DWORD SERVICE_WIN32_SHARE_PROCESS = 0x00000020;
constexpr DWORD SERVICE_WIN32 = SERVICE_WIN32_OWN_PROCESS | SERVICE_WIN32_SHARE_PROCESS;

// Which services an enumeration returns, by state.
constexpr DWORD SERVICE_ACTIVE = 0x00000001;
constexpr DWORD SERVICE_INACTIVE = 0x00000002;
constexpr DWORD SERVICE_STATE_ALL = SERVICE_ACTIVE | SERVICE_INACTIVE;

// A service's current state.
constexpr DWORD SERVICE_STOPPED = 0x00000001;
constexpr DWORD SERVICE_START_PENDING = 0x00000002;
constexpr DWORD SERVICE_STOP_PENDING = 0x00000003;
constexpr DWORD SERVICE_RUNNING = 0x00000004;
constexpr DWORD SERVICE_CONTINUE_PENDING = 0x00000005;
constexpr DWORD SERVICE_PAUSE_PENDING = 0x00000006;
constexpr DWORD SERVICE_PAUSED = 0x00000007;

// Controls a service accepts.
constexpr DWORD SERVICE_ACCEPT_STOP = 0x00000001;

// dwServiceFlags: the service runs in a process of the system itself.
constexpr DWORD SERVICE_RUNS_IN_SYSTEM_PROCESS = 0x00000001;

// Service manager access rights.
constexpr DWORD SC_MANAGER_CONNECT = 0x0001;
constexpr DWORD SC_MANAGER_ENUMERATE_SERVICE = 0x0004;

// Service access rights.
constexpr DWORD SERVICE_QUERY_CONFIG = 0x0001;

// When a service starts.
constexpr DWORD SERVICE_BOOT_START = 0x00000000;
constexpr DWORD SERVICE_SYSTEM_START = 0x00000001;
constexpr DWORD SERVICE_AUTO_START = 0x00000002;
constexpr DWORD SERVICE_DEMAND_START = 0x00000003;
constexpr DWORD SERVICE_DISABLED = 0x00000004;

constexpr DWORD SERVICE_ERROR_NORMAL = 0x00000001;

struct QUERY_SERVICE_CONFIGW {
    DWORD dwServiceType;
    DWORD dwStartType;
    DWORD dwErrorControl;
    LPWSTR lpBinaryPathName;
    LPWSTR lpLoadOrderGroup;
    DWORD dwTagId;
    LPWSTR lpDependencies;
    LPWSTR lpServiceStartName;
    LPWSTR lpDisplayName;
};
using LPQUERY_SERVICE_CONFIGW = QUERY_SERVICE_CONFIGW*;

enum SC_ENUM_TYPE { SC_ENUM_PROCESS_INFO = 0 };

struct SERVICE_STATUS_PROCESS {
    DWORD dwServiceType;
    DWORD dwCurrentState;
    DWORD dwControlsAccepted;
    DWORD dwWin32ExitCode;
    DWORD dwServiceSpecificExitCode;
    DWORD dwCheckPoint;
    DWORD dwWaitHint;
    DWORD dwProcessId;
    DWORD dwServiceFlags;
};

struct ENUM_SERVICE_STATUS_PROCESSW {
    LPWSTR lpServiceName;
    LPWSTR lpDisplayName;
    SERVICE_STATUS_PROCESS ServiceStatusProcess;
};
static_assert(sizeof(SERVICE_STATUS_PROCESS) == 36);
// 44 bytes with 32-bit pointers; a build's own size elsewhere.
static_assert(sizeof(void*) != 4 || sizeof(ENUM_SERVICE_STATUS_PROCESSW) == 44);
using LPENUM_SERVICE_STATUS_PROCESSW = ENUM_SERVICE_STATUS_PROCESSW*;

constexpr DWORD ERROR_INVALID_LEVEL = 124;
constexpr DWORD ERROR_DATABASE_DOES_NOT_EXIST = 1065;
constexpr DWORD RPC_S_SERVER_UNAVAILABLE = 1722;

#endif  // _WIN32

namespace sys {

class CServiceCalls {
public:
    virtual ~CServiceCalls() = default;

    virtual SC_HANDLE OpenSCManagerW(LPCWSTR machineName, LPCWSTR databaseName, DWORD access);
    virtual BOOL EnumServicesStatusExW(SC_HANDLE manager, SC_ENUM_TYPE infoLevel, DWORD serviceType,
                                       DWORD serviceState, BYTE* services, DWORD bufferSize, LPDWORD bytesNeeded,
                                       LPDWORD servicesReturned, LPDWORD resumeHandle, LPCWSTR groupName);
    // Closes a manager or a service handle.
    virtual BOOL CloseServiceHandle(SC_HANDLE handle);
    virtual SC_HANDLE OpenServiceW(SC_HANDLE manager, LPCWSTR serviceName, DWORD access);
    // Fills config and the strings it points at, behind it in the same buffer. A
    // buffer too small fails with ERROR_INSUFFICIENT_BUFFER and *bytesNeeded the size.
    virtual BOOL QueryServiceConfigW(SC_HANDLE service, LPQUERY_SERVICE_CONFIGW config, DWORD bufferSize,
                                     LPDWORD bytesNeeded);
};

SC_HANDLE WINAPI OpenSCManagerW(LPCWSTR machineName, LPCWSTR databaseName, DWORD access);
BOOL WINAPI EnumServicesStatusExW(SC_HANDLE manager, SC_ENUM_TYPE infoLevel, DWORD serviceType, DWORD serviceState,
                                  BYTE* services, DWORD bufferSize, LPDWORD bytesNeeded, LPDWORD servicesReturned,
                                  LPDWORD resumeHandle, LPCWSTR groupName);
BOOL WINAPI CloseServiceHandle(SC_HANDLE handle);
SC_HANDLE WINAPI OpenServiceW(SC_HANDLE manager, LPCWSTR serviceName, DWORD access);
BOOL WINAPI QueryServiceConfigW(SC_HANDLE service, LPQUERY_SERVICE_CONFIGW config, DWORD bufferSize,
                                LPDWORD bytesNeeded);

// One service or driver as a service manager knows it, before it is laid out.
struct ServiceRecord {
    std::wstring serviceName;
    std::wstring displayName;
    DWORD serviceType = SERVICE_WIN32_OWN_PROCESS;
    DWORD currentState = SERVICE_RUNNING;
    DWORD processId = 0;
    DWORD serviceFlags = 0;
    // Its configuration, as QueryServiceConfigW gives it.
    DWORD startType = SERVICE_DEMAND_START;
    std::wstring binaryPath;
};

// Whether a record passes an enumeration's type and state filters.
bool ServiceRecordMatches(const ServiceRecord& record, DWORD serviceType, DWORD serviceState);

// Lays records out as EnumServicesStatusExW returns them: from record *resumeHandle on,
// as many whole records as fit at the start of the buffer, their strings after them.
// Returns ERROR_SUCCESS when every remaining record fit (*resumeHandle becomes 0), or
// ERROR_MORE_DATA with *bytesNeeded the bytes that the records not returned still
// need and *resumeHandle the index of the first of them. The caller has applied the
// filters already and turns the code into its result and last error.
DWORD WriteServiceRecords(const std::vector<ServiceRecord>& records, BYTE* buffer, DWORD bufferSize,
                          LPDWORD bytesNeeded, LPDWORD servicesReturned, LPDWORD resumeHandle);

// Lays a record's configuration out as QueryServiceConfigW returns it: the structure,
// then its strings. ERROR_INSUFFICIENT_BUFFER with *bytesNeeded the size when it does
// not fit.
DWORD WriteServiceConfig(const ServiceRecord& record, BYTE* buffer, DWORD bufferSize, LPDWORD bytesNeeded);

}  // namespace sys
