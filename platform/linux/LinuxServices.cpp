// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/linux/LinuxServices.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <sstream>

#include "text/Utf8.h"
#include "platform/linux/ServiceUnits.h"
#include "platform/linux/SharedLibrary.h"

namespace sys {

namespace {

// libsystemd is opened at the first question to the service manager.
#define SYSTEMD_CALLS(X)                                                                          \
    X(sd_bus_call_method) \
    X(sd_bus_error_free) \
    X(sd_bus_flush_close_unref) \
    X(sd_bus_get_property_trivial) \
    X(sd_bus_message_enter_container) \
    X(sd_bus_message_exit_container) \
    X(sd_bus_message_read) \
    X(sd_bus_message_unref) \
    X(sd_bus_new) \
    X(sd_bus_open_system) \
    X(sd_bus_set_address) \
    X(sd_bus_set_bus_client) \
    X(sd_bus_set_method_call_timeout) \
    X(sd_bus_start)
KESTROVE_LIBRARY_CALLS(SystemdCalls, Systemd, KESTROVE_SONAME_SYSTEMD, SYSTEMD_CALLS)

constexpr const char* kSystemd = "org.freedesktop.systemd1";
constexpr std::uint64_t kCallTimeoutMicroseconds = 10'000'000;

struct BusUnref {
    void operator()(sd_bus* bus) const { Systemd()->sd_bus_flush_close_unref(bus); }
};
struct MessageUnref {
    void operator()(sd_bus_message* message) const { Systemd()->sd_bus_message_unref(message); }
};
using BusPtr = std::unique_ptr<sd_bus, BusUnref>;
using MessagePtr = std::unique_ptr<sd_bus_message, MessageUnref>;

class CBusError {
public:
    CBusError() = default;
    ~CBusError() { Systemd()->sd_bus_error_free(&m_error); }
    CBusError(const CBusError&) = delete;
    CBusError& operator=(const CBusError&) = delete;
    sd_bus_error* Get() { return &m_error; }

private:
    sd_bus_error m_error = SD_BUS_ERROR_NULL;
};

DWORD ErrorOfConnection(int result)
{
    return result == -EACCES || result == -EPERM ? ERROR_ACCESS_DENIED : RPC_S_SERVER_UNAVAILABLE;
}

// Every other call here is made on a bus that Connect gave, so with libsystemd open.
int Connect(const std::string& address, BusPtr& bus)
{
    if (Systemd() == nullptr) {
        return -ENOSYS;  // the service manager cannot be reached without it
    }
    sd_bus* made = nullptr;
    int result = 0;
    if (address.empty()) {
        result = Systemd()->sd_bus_open_system(&made);
        bus.reset(made);
        return result;
    }
    result = Systemd()->sd_bus_new(&made);
    bus.reset(made);
    if (result < 0) {
        return result;
    }
    if ((result = Systemd()->sd_bus_set_address(made, address.c_str())) < 0 ||
        (result = Systemd()->sd_bus_set_bus_client(made, 1)) < 0) {
        return result;
    }
    return Systemd()->sd_bus_start(made);
}

bool SystemdIsOnTheBus(sd_bus* bus)
{
    CBusError error;
    sd_bus_message* raw = nullptr;
    if (Systemd()->sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "NameHasOwner", error.Get(), &raw, "s", kSystemd) < 0) {
        return false;
    }
    const MessagePtr reply(raw);
    int owned = 0;
    return Systemd()->sd_bus_message_read(reply.get(), "b", &owned) >= 0 && owned != 0;
}

struct Unit {
    std::string name;
    std::string description;
    std::string activeState;
    std::string path;
};

// Every loaded service unit; false when systemd does not answer.
bool ListServiceUnits(sd_bus* bus, std::vector<Unit>& units)
{
    CBusError error;
    sd_bus_message* raw = nullptr;
    if (Systemd()->sd_bus_call_method(bus, kSystemd, "/org/freedesktop/systemd1", "org.freedesktop.systemd1.Manager",
                           "ListUnits", error.Get(), &raw, "") < 0) {
        return false;
    }
    const MessagePtr reply(raw);
    if (Systemd()->sd_bus_message_enter_container(reply.get(), SD_BUS_TYPE_ARRAY, "(ssssssouso)") < 0) {
        return false;
    }
    for (;;) {
        const char* name = nullptr;
        const char* description = nullptr;
        const char* loadState = nullptr;
        const char* activeState = nullptr;
        const char* subState = nullptr;
        const char* following = nullptr;
        const char* path = nullptr;
        std::uint32_t jobId = 0;
        const char* jobType = nullptr;
        const char* jobPath = nullptr;
        const int result = Systemd()->sd_bus_message_read(reply.get(), "(ssssssouso)", &name, &description, &loadState,
                                               &activeState, &subState, &following, &path, &jobId, &jobType, &jobPath);
        if (result < 0) {
            return false;
        }
        if (result == 0) {
            break;
        }
        // A unit that is only referenced, with no file behind it, is not installed.
        if (IsServiceUnit(name) && std::string_view(loadState) != "not-found") {
            units.push_back({name, description, activeState, path});
        }
    }
    Systemd()->sd_bus_message_exit_container(reply.get());
    return true;
}

DWORD MainProcessOf(sd_bus* bus, const std::string& path)
{
    CBusError error;
    std::uint32_t pid = 0;
    if (Systemd()->sd_bus_get_property_trivial(bus, kSystemd, path.c_str(), "org.freedesktop.systemd1.Service", "MainPID",
                                    error.Get(), 'u', &pid) < 0) {
        return 0;
    }
    return pid;
}

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

class CLinuxServices::CManager {
public:
    CManager(BusPtr bus, DWORD access) : m_bus(std::move(bus)), m_access(access) {}
    sd_bus* Bus() const { return m_bus.get(); }
    DWORD Access() const { return m_access; }

private:
    BusPtr m_bus;
    DWORD m_access;
};

CLinuxServices::CLinuxServices() = default;

CLinuxServices::CLinuxServices(Sources sources) : m_sources(std::move(sources)) {}

CLinuxServices::~CLinuxServices() = default;

DWORD CLinuxServices::Open(LPCWSTR machineName, LPCWSTR databaseName, DWORD access, SC_HANDLE& handle)
{
    handle = nullptr;
    if (machineName != nullptr && *machineName != L'\0') {
        return RPC_S_SERVER_UNAVAILABLE;  // no remote machines
    }
    if (databaseName != nullptr && std::wstring_view(databaseName) != L"ServicesActive") {
        return ERROR_DATABASE_DOES_NOT_EXIST;
    }
    BusPtr bus;
    const int result = Connect(m_sources.busAddress, bus);
    if (result < 0) {
        return ErrorOfConnection(result);
    }
    Systemd()->sd_bus_set_method_call_timeout(bus.get(), kCallTimeoutMicroseconds);
    if (!SystemdIsOnTheBus(bus.get())) {
        return RPC_S_SERVER_UNAVAILABLE;
    }
    auto manager = std::make_unique<CManager>(std::move(bus), access);
    handle = reinterpret_cast<SC_HANDLE>(manager.get());
    const std::lock_guard lock(m_mutex);
    m_managers.emplace(handle, std::move(manager));
    return ERROR_SUCCESS;
}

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

    std::vector<ServiceRecord> records;
    // Units belong to no load-order group; a named group holds nothing.
    const bool anyGroup = groupName == nullptr || *groupName == L'\0';
    if (anyGroup && (serviceType & SERVICE_WIN32) != 0) {
        std::vector<Unit> units;
        if (!ListServiceUnits(found->second->Bus(), units)) {
            return RPC_S_SERVER_UNAVAILABLE;
        }
        std::sort(units.begin(), units.end(), [](const Unit& a, const Unit& b) { return a.name < b.name; });
        for (const Unit& unit : units) {
            ServiceRecord record;
            record.serviceName = Utf8ToWide(unit.name);
            record.displayName = Utf8ToWide(unit.description.empty() ? unit.name : unit.description);
            record.serviceType = SERVICE_WIN32_OWN_PROCESS;
            record.currentState = ServiceStateOfUnit(unit.activeState);
            if (!ServiceRecordMatches(record, serviceType, serviceState)) {
                continue;
            }
            // Only a unit that runs has a main process to ask for.
            if (record.currentState != SERVICE_STOPPED) {
                record.processId = MainProcessOf(found->second->Bus(), unit.path);
            }
            records.push_back(std::move(record));
        }
    }
    if (anyGroup && (serviceType & SERVICE_KERNEL_DRIVER) != 0) {
        for (const KernelModule& module : ParseKernelModules(ReadWholeFile(m_sources.modulesPath))) {
            ServiceRecord record;
            record.serviceName = Utf8ToWide(module.name);
            record.displayName = record.serviceName;
            record.serviceType = SERVICE_KERNEL_DRIVER;
            record.currentState = module.state;
            if (ServiceRecordMatches(record, serviceType, serviceState)) {
                records.push_back(std::move(record));
            }
        }
    }
    return WriteServiceRecords(records, services, bufferSize, bytesNeeded, servicesReturned, resumeHandle);
}

DWORD CLinuxServices::Close(SC_HANDLE handle)
{
    const std::lock_guard lock(m_mutex);
    if (handle == nullptr || m_managers.erase(handle) == 0) {
        return ERROR_INVALID_HANDLE;
    }
    return ERROR_SUCCESS;
}

std::size_t CLinuxServices::OpenManagerCount()
{
    const std::lock_guard lock(m_mutex);
    return m_managers.size();
}

}  // namespace sys
