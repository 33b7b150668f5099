// SPDX-License-Identifier: GPL-2.0-or-later
#include "sources/windows/ServiceScan.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/System.h"

namespace {

constexpr DWORD kRecordSize = sizeof(ENUM_SERVICE_STATUS_PROCESSW);

// A manager or service handle, closed when it goes.
class CServiceHandle {
public:
    explicit CServiceHandle(SC_HANDLE handle) : m_handle(handle) {}
    ~CServiceHandle()
    {
        if (m_handle != nullptr) {
            sys::CloseServiceHandle(m_handle);
        }
    }
    CServiceHandle(const CServiceHandle&) = delete;
    CServiceHandle& operator=(const CServiceHandle&) = delete;

    SC_HANDLE Get() const { return m_handle; }

private:
    SC_HANDLE m_handle;
};

// The record's text, read no further than the end of the buffer that holds it; a
// pointer outside the buffer gives no text.
std::wstring TextInBuffer(LPCWSTR text, const BYTE* buffer, DWORD size)
{
    const auto begin = reinterpret_cast<std::uintptr_t>(buffer);
    const auto at = reinterpret_cast<std::uintptr_t>(text);
    if (text == nullptr || at < begin || at >= begin + size) {
        return {};
    }
    const std::size_t room = (begin + size - at) / sizeof(wchar_t);
    std::size_t length = 0;
    while (length < room && text[length] != L'\0') {
        ++length;
    }
    return std::wstring(text, length);
}

BOOL Enumerate(SC_HANDLE manager, BYTE* buffer, DWORD size, DWORD* needed, DWORD* count, DWORD* resume)
{
    return sys::EnumServicesStatusExW(manager, SC_ENUM_PROCESS_INFO,
                               SERVICE_WIN32 | SERVICE_FILE_SYSTEM_DRIVER | SERVICE_KERNEL_DRIVER, SERVICE_STATE_ALL,
                               buffer, size, needed, count, resume, nullptr);
}

// A pause on its way counts as paused: the service has stopped its work but not
// ended, and a continue on its way as starting. Windows knows no failed state: a
// service that failed is stopped.
ServiceState StateOf(DWORD currentState)
{
    switch (currentState) {
    case SERVICE_RUNNING: return ServiceState::Running;
    case SERVICE_STOPPED: return ServiceState::Stopped;
    case SERVICE_START_PENDING:
    case SERVICE_CONTINUE_PENDING: return ServiceState::Starting;
    case SERVICE_STOP_PENDING: return ServiceState::Stopping;
    case SERVICE_PAUSE_PENDING:
    case SERVICE_PAUSED: return ServiceState::Paused;
    default: return ServiceState::Unknown;
    }
}

StartType StartTypeOf(DWORD startType)
{
    switch (startType) {
    case SERVICE_AUTO_START: return StartType::Automatic;
    case SERVICE_DEMAND_START: return StartType::Manual;
    case SERVICE_DISABLED: return StartType::Disabled;
    case SERVICE_BOOT_START: return StartType::Boot;
    case SERVICE_SYSTEM_START: return StartType::System;
    default: return StartType::Unknown;
    }
}

// The configuration is documented to take at most 8 KB; more is a reply not to trust.
constexpr DWORD kConfigLimit = 64 * 1024;

// The start type from the service's configuration: the first call learns the size,
// the second reads. A service that cannot be opened or read, or whose
// configuration grew between the two calls, has an unknown start type.
StartType QueryStartType(SC_HANDLE manager, const std::wstring& serviceName)
{
    if (serviceName.empty()) {
        return StartType::Unknown;
    }
    const CServiceHandle service(sys::OpenServiceW(manager, serviceName.c_str(), SERVICE_QUERY_CONFIG));
    if (service.Get() == nullptr) {
        return StartType::Unknown;
    }
    DWORD needed = 0;
    if (sys::QueryServiceConfigW(service.Get(), nullptr, 0, &needed) ||
        sys::GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed < sizeof(QUERY_SERVICE_CONFIGW) ||
        needed > kConfigLimit) {
        return StartType::Unknown;
    }
    // Whole structures, so that the pointers in the first one are aligned.
    std::vector<QUERY_SERVICE_CONFIGW> buffer((needed + sizeof(QUERY_SERVICE_CONFIGW) - 1) /
                                              sizeof(QUERY_SERVICE_CONFIGW));
    const auto size = static_cast<DWORD>(buffer.size() * sizeof(QUERY_SERVICE_CONFIGW));
    if (!sys::QueryServiceConfigW(service.Get(), buffer.data(), size, &needed)) {
        return StartType::Unknown;
    }
    return StartTypeOf(buffer.front().dwStartType);
}

}  // namespace

void ScanServices(ServiceList& list)
{
    CServiceHandle manager(sys::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ENUMERATE_SERVICE));
    if (manager.Get() == nullptr) {
        return;
    }

    DWORD resume = 0;
    DWORD count = 0;
    DWORD needed = 0;

    // The first call has room for one record but not for its strings: it only learns
    // the size. A second call with that size plus one record takes what there is;
    // should the list have grown in between, the records that fitted are enough.
    ENUM_SERVICE_STATUS_PROCESSW probe{};
    BYTE* records = reinterpret_cast<BYTE*>(&probe);
    DWORD size = kRecordSize;
    const BOOL firstOk = Enumerate(manager.Get(), records, size, &needed, &count, &resume);
    const DWORD firstError = sys::GetLastError();

    std::unique_ptr<BYTE[]> buffer;
    if (!firstOk || firstError == ERROR_MORE_DATA) {
        const std::uint64_t wanted = static_cast<std::uint64_t>(needed) + kRecordSize;
        size = wanted > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(wanted);
        buffer.reset(new (std::nothrow) BYTE[size]);
        count = 0;
        if (buffer == nullptr) {
            return;
        }
        records = buffer.get();
        Enumerate(manager.Get(), records, size, &needed, &count, &resume);
    }

    // Never trust a count beyond what the buffer can hold.
    if (count > size / kRecordSize) {
        count = size / kRecordSize;
    }
    for (DWORD i = 0; i < count; ++i) {
        ENUM_SERVICE_STATUS_PROCESSW record;
        std::memcpy(&record, records + static_cast<std::size_t>(i) * kRecordSize, kRecordSize);
        const SERVICE_STATUS_PROCESS& status = record.ServiceStatusProcess;
        ServiceEntry entry;
        entry.name = TextInBuffer(record.lpDisplayName, records, size);
        entry.serviceName = TextInBuffer(record.lpServiceName, records, size);
        entry.processId = (status.dwServiceFlags & SERVICE_RUNS_IN_SYSTEM_PROCESS) != 0 ? 0 : status.dwProcessId;
        entry.driver = (status.dwServiceType & SERVICE_DRIVER) != 0;
        entry.state = StateOf(status.dwCurrentState);
        entry.startType = QueryStartType(manager.Get(), entry.serviceName);
        list.push_back(std::move(entry));
    }
}
