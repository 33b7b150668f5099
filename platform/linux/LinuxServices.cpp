// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/linux/LinuxServices.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <sstream>

#include "text/Utf8.h"
#include "sources/linux/services/ServiceUnits.h"
#include "sources/linux/services/SystemdBus.h"

namespace sys {

namespace {

// Maps a negative result of Connect to the error Open reports: -EACCES and -EPERM become
// ERROR_ACCESS_DENIED, and any other failure becomes RPC_S_SERVER_UNAVAILABLE. For example,
// -ENOENT reports the server as unavailable.
DWORD ErrorOfConnection(int result)
{
    return result == -EACCES || result == -EPERM ? ERROR_ACCESS_DENIED : RPC_S_SERVER_UNAVAILABLE;
}

// The service manager's state of a unit or module.
DWORD ServiceManagerState(ServiceState state)
{
    // Only the three named states keep a pending or running value; any other ServiceState is
    // reported as SERVICE_STOPPED.
    switch (state) {
    case ServiceState::Running:
        return SERVICE_RUNNING;
    case ServiceState::Starting:
        return SERVICE_START_PENDING;
    case ServiceState::Stopping:
        return SERVICE_STOP_PENDING;
    default:
        return SERVICE_STOPPED;
    }
}

// A file that cannot be opened or holds nothing yields an empty string rather than an error, so
// Enumerate goes on with no text to parse.
std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

// The per-handle state: it owns the bus connection made by Open and the access mask asked for
// there, and its own address serves as the SC_HANDLE.
class CLinuxServices::CManager {
public:
    CManager(std::unique_ptr<CSystemdBus> bus, DWORD access) : m_bus(std::move(bus)), m_access(access) {}
    CSystemdBus& Bus() const { return *m_bus; }
    DWORD Access() const { return m_access; }

private:
    std::unique_ptr<CSystemdBus> m_bus;
    DWORD m_access;
};

CLinuxServices::CLinuxServices() = default;

CLinuxServices::CLinuxServices(Sources sources) : m_sources(std::move(sources)) {}

CLinuxServices::~CLinuxServices() = default;

// The handle is cleared first, so every failing return leaves it null. The bus is connected and
// checked without the mutex, which is taken only for the map insert.
DWORD CLinuxServices::Open(LPCWSTR machineName, LPCWSTR databaseName, DWORD access, SC_HANDLE& handle)
{
    handle = nullptr;
    if (machineName != nullptr && *machineName != L'\0') {
        return RPC_S_SERVER_UNAVAILABLE;  // no remote machines
    }
    if (databaseName != nullptr && std::wstring_view(databaseName) != L"ServicesActive") {
        return ERROR_DATABASE_DOES_NOT_EXIST;
    }
    auto bus = std::make_unique<CSystemdBus>();
    const int result = bus->Connect(m_sources.busAddress);
    if (result < 0) {
        return ErrorOfConnection(result);
    }
    if (!bus->SystemdIsOnTheBus()) {
        return RPC_S_SERVER_UNAVAILABLE;
    }
    auto manager = std::make_unique<CManager>(std::move(bus), access);
    // A handle is the address of a live CManager, so no two open handles are equal. Keying
    // m_managers by it lets Enumerate and Close reject any pointer that Open did not hand out or
    // that was already closed.
    handle = reinterpret_cast<SC_HANDLE>(manager.get());
    const std::lock_guard lock(m_mutex);
    m_managers.emplace(handle, std::move(manager));
    return ERROR_SUCCESS;
}

// The mutex is held for the whole call, bus queries included, so enumerations and Close are
// serialised. The checks run in this order: handle, access, level, output pointers.
DWORD CLinuxServices::Enumerate(SC_HANDLE manager, SC_ENUM_TYPE infoLevel, DWORD serviceType, DWORD serviceState,
                                BYTE* services, DWORD bufferSize, LPDWORD bytesNeeded, LPDWORD servicesReturned,
                                LPDWORD resumeHandle, LPCWSTR groupName)
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_managers.find(manager);
    if (manager == nullptr || found == m_managers.end()) {
        return ERROR_INVALID_HANDLE;
    }
    if ((found->second->Access() & SC_MANAGER_ENUMERATE_SERVICE) == 0) {
        return ERROR_ACCESS_DENIED;
    }
    if (infoLevel != SC_ENUM_PROCESS_INFO) {
        return ERROR_INVALID_LEVEL;
    }
    if (bytesNeeded == nullptr || servicesReturned == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    *bytesNeeded = 0;
    *servicesReturned = 0;

    // Units come first, sorted by name, then modules in the order the modules file lists them.
    // Packing them into the buffer and resuming is left to WriteServiceRecords.
    std::vector<ServiceRecord> records;
    // Units belong to no load-order group; a named group holds nothing.
    const bool anyGroup = groupName == nullptr || *groupName == L'\0';
    // Units are asked for only when the type mask includes any SERVICE_WIN32 bit. A failed listing
    // fails the whole call, not just this part.
    if (anyGroup && (serviceType & SERVICE_WIN32) != 0) {
        std::vector<SystemdUnit> units;
        if (found->second->Bus().ListServiceUnits(units) < 0) {
            return RPC_S_SERVER_UNAVAILABLE;
        }
        // Sorting by name gives the same order on every call, whatever order the bus lists them
        // in.
        std::sort(units.begin(), units.end(),
                  [](const SystemdUnit& a, const SystemdUnit& b) { return a.name < b.name; });
        for (const SystemdUnit& unit : units) {
            ServiceRecord record;
            record.serviceName = Utf8ToWide(unit.name);
            // A unit with an empty description shows its unit name as the display name.
            record.displayName = Utf8ToWide(unit.description.empty() ? unit.name : unit.description);
            record.serviceType = SERVICE_WIN32_OWN_PROCESS;
            record.currentState = ServiceManagerState(ServiceStateOfUnit(unit.activeState));
            if (!ServiceRecordMatches(record, serviceType, serviceState)) {
                continue;
            }
            // Only a unit that runs has a main process to ask for.
            if (record.currentState != SERVICE_STOPPED) {
                // The main process is looked up only after the filter passes, so units that are
                // filtered out cost no extra bus call.
                record.processId = found->second->Bus().MainProcessOf(unit.path);
            }
            records.push_back(std::move(record));
        }
    }
    // The modules file is read afresh on every call that asks for kernel drivers.
    if (anyGroup && (serviceType & SERVICE_KERNEL_DRIVER) != 0) {
        for (const KernelModule& module : ParseKernelModules(ReadWholeFile(m_sources.modulesPath))) {
            ServiceRecord record;
            record.serviceName = Utf8ToWide(module.name);
            record.displayName = record.serviceName;
            record.serviceType = SERVICE_KERNEL_DRIVER;
            record.currentState = ServiceManagerState(module.state);
            if (ServiceRecordMatches(record, serviceType, serviceState)) {
                records.push_back(std::move(record));
            }
        }
    }
    return WriteServiceRecords(records, services, bufferSize, bytesNeeded, servicesReturned, resumeHandle);
}

// Erasing destroys the CManager and with it the bus connection. A second Close of the same handle
// finds nothing and gives ERROR_INVALID_HANDLE.
DWORD CLinuxServices::Close(SC_HANDLE handle)
{
    const std::lock_guard lock(m_mutex);
    if (handle == nullptr || m_managers.erase(handle) == 0) {
        return ERROR_INVALID_HANDLE;
    }
    return ERROR_SUCCESS;
}

// Counts handles opened and not yet closed.
std::size_t CLinuxServices::OpenManagerCount()
{
    const std::lock_guard lock(m_mutex);
    return m_managers.size();
}

}  // namespace sys
