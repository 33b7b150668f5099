// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tests/sources/linux/ServicesBusStandIn.h"
#include "platform/linux/LinuxServices.h"
#include "platform/linux/LinuxSystem.h"
#include "sources/windows/ServiceScan.h"

namespace {

using testing_services::CPrivateBus;
using testing_services::CSystemdStandIn;

// One fixed-size record; the name strings that the records point to live elsewhere in the same
// buffer, so a full listing needs more than count * kRecordSize.
constexpr DWORD kRecordSize = sizeof(ENUM_SERVICE_STATUS_PROCESSW);
constexpr DWORD kAllTypes = SERVICE_WIN32 | SERVICE_FILE_SYSTEM_DRIVER | SERVICE_KERNEL_DRIVER;
// The modules in this file come back as kernel drivers in file order, not sorted: nf_tables comes
// before ext4.
const std::string kModules = KESTROVE_TEST_DATA "/services/modules.txt";

// Name, description, load state, active state and main pid. dbus.socket is not a service and
// missing.service is not-found, so neither is listed. The trailing false gives nameless.service no
// exported unit object.
const std::vector<CSystemdStandIn::Unit> kUnits = {
    {"ssh.service", "OpenBSD Secure Shell server", "loaded", "active", 812},
    {"cron.service", "Regular background program processing daemon", "loaded", "reloading", 455},
    {"backup.service", "Nightly Backup", "loaded", "inactive", 0},
    {"apt-daily.service", "Daily apt download activities", "loaded", "activating", 0},
    {"halting.service", "Halting Unit", "loaded", "deactivating", 977},
    {"broken.service", "Broken Unit", "loaded", "failed", 0},
    {"dbus.socket", "D-Bus System Message Bus Socket", "loaded", "active", 0},
    {"missing.service", "missing.service", "not-found", "inactive", 0},
    {"nameless.service", "", "loaded", "active", 31, false},
};

struct Record {
    std::wstring serviceName;
    std::wstring displayName;
    DWORD type;
    DWORD state;
    DWORD processId;
};

class ServicesBusTest : public testing::Test {
protected:
    // m_standIn is started only when the private bus came up; without one the test is skipped
    // before Ready is asserted.
    void SetUp() override
    {
        if (!m_bus.Address().empty()) {
            m_standIn.emplace(m_bus.Address(), kUnits);
        }
        if (m_bus.Address().empty()) {
            GTEST_SKIP() << "no private D-Bus daemon: " << m_bus.Failure();
        }
        ASSERT_TRUE(m_standIn->Ready());
    }

    // Enumerates through the given services object into a buffer of `size` bytes.
    static DWORD Enumerate(sys::CLinuxServices& services, SC_HANDLE manager, std::vector<BYTE>& buffer, DWORD size,
                           DWORD& needed, DWORD& returned, DWORD type = kAllTypes, DWORD state = SERVICE_STATE_ALL)
    {
        // Zero-fills exactly size bytes, and a fresh resume of 0 makes every call list from the
        // first service.
        buffer.assign(size, 0);
        DWORD resume = 0;
        return services.Enumerate(manager, SC_ENUM_PROCESS_INFO, type, state, buffer.data(), size, &needed,
                                  &returned, &resume, nullptr);
    }

    // Reads count records from consecutive kRecordSize slots at the front of the buffer, copying
    // the name pointers into owned strings while the buffer still holds them.
    static std::vector<Record> Records(const std::vector<BYTE>& buffer, DWORD count)
    {
        std::vector<Record> records;
        for (DWORD i = 0; i < count; ++i) {
            ENUM_SERVICE_STATUS_PROCESSW record;
            std::memcpy(&record, buffer.data() + i * kRecordSize, kRecordSize);
            const SERVICE_STATUS_PROCESS& status = record.ServiceStatusProcess;
            records.push_back({record.lpServiceName, record.lpDisplayName, status.dwServiceType,
                               status.dwCurrentState, status.dwProcessId});
        }
        return records;
    }

    CPrivateBus m_bus;
    std::optional<CSystemdStandIn> m_standIn;
};

TEST_F(ServicesBusTest, ListsServiceUnitsSortedThenModulesAsDrivers)
{
    sys::CLinuxServices services({m_bus.Address(), kModules});
    SC_HANDLE manager = nullptr;
    ASSERT_EQ(services.Open(nullptr, nullptr, SC_MANAGER_ENUMERATE_SERVICE, manager), static_cast<DWORD>(ERROR_SUCCESS));

    std::vector<BYTE> buffer;
    DWORD needed = 0;
    DWORD returned = 0;
    // Room for one record is too little: the call must return nothing and report in needed the
    // full size, which is more than a single record.
    ASSERT_EQ(Enumerate(services, manager, buffer, kRecordSize, needed, returned), static_cast<DWORD>(ERROR_MORE_DATA));
    EXPECT_EQ(returned, 0u);
    ASSERT_GT(needed, kRecordSize);
    ASSERT_EQ(Enumerate(services, manager, buffer, needed, needed, returned), static_cast<DWORD>(ERROR_SUCCESS));

    // Active and reloading map to running, activating to start pending, deactivating to stop
    // pending, inactive and failed to stopped with pid 0.
    const std::vector<Record> expected = {
        {L"apt-daily.service", L"Daily apt download activities", SERVICE_WIN32_OWN_PROCESS, SERVICE_START_PENDING, 0},
        {L"backup.service", L"Nightly Backup", SERVICE_WIN32_OWN_PROCESS, SERVICE_STOPPED, 0},
        {L"broken.service", L"Broken Unit", SERVICE_WIN32_OWN_PROCESS, SERVICE_STOPPED, 0},
        {L"cron.service", L"Regular background program processing daemon", SERVICE_WIN32_OWN_PROCESS,
         SERVICE_RUNNING, 455},
        {L"halting.service", L"Halting Unit", SERVICE_WIN32_OWN_PROCESS, SERVICE_STOP_PENDING, 977},
        // No description: the unit name stands in; no unit object: no main process.
        {L"nameless.service", L"nameless.service", SERVICE_WIN32_OWN_PROCESS, SERVICE_RUNNING, 0},
        {L"ssh.service", L"OpenBSD Secure Shell server", SERVICE_WIN32_OWN_PROCESS, SERVICE_RUNNING, 812},
        {L"nf_tables", L"nf_tables", SERVICE_KERNEL_DRIVER, SERVICE_RUNNING, 0},
        {L"ext4", L"ext4", SERVICE_KERNEL_DRIVER, SERVICE_RUNNING, 0},
        {L"loop_helper", L"loop_helper", SERVICE_KERNEL_DRIVER, SERVICE_START_PENDING, 0},
        {L"old_driver", L"old_driver", SERVICE_KERNEL_DRIVER, SERVICE_STOP_PENDING, 0},
    };
    const std::vector<Record> got = Records(buffer, returned);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(got[i].serviceName, expected[i].serviceName) << i;
        EXPECT_EQ(got[i].displayName, expected[i].displayName) << i;
        EXPECT_EQ(got[i].type, expected[i].type) << i;
        EXPECT_EQ(got[i].state, expected[i].state) << i;
        EXPECT_EQ(got[i].processId, expected[i].processId) << i;
    }
    // Each of the two calls asks for the main process of the four exported units
    // that run or are pending; a stopped unit has none to ask for.
    EXPECT_EQ(m_standIn->MainPidReads(), 8);
    // Closing the only handle must bring the open-manager count back to zero.
    EXPECT_EQ(services.Close(manager), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(services.OpenManagerCount(), 0u);
}

struct FilterCase {
    DWORD type;
    DWORD state;
    std::vector<std::wstring> names;
};

TEST_F(ServicesBusTest, TypeAndStateFiltersChooseTheSources)
{
    // Drivers only gives just the modules; Win32 with SERVICE_INACTIVE gives just the two stopped
    // units; file-system drivers match nothing.
    const FilterCase cases[] = {
        {SERVICE_KERNEL_DRIVER, SERVICE_STATE_ALL, {L"nf_tables", L"ext4", L"loop_helper", L"old_driver"}},
        {SERVICE_WIN32, SERVICE_INACTIVE, {L"backup.service", L"broken.service"}},
        {SERVICE_FILE_SYSTEM_DRIVER, SERVICE_STATE_ALL, {}},
    };
    sys::CLinuxServices services({m_bus.Address(), kModules});
    SC_HANDLE manager = nullptr;
    ASSERT_EQ(services.Open(nullptr, nullptr, SC_MANAGER_ENUMERATE_SERVICE, manager), static_cast<DWORD>(ERROR_SUCCESS));
    for (const FilterCase& c : cases) {
        std::vector<BYTE> buffer;
        DWORD needed = 0;
        DWORD returned = 0;
        // 64 KiB holds every case's result, so each filter succeeds in a single call.
        ASSERT_EQ(Enumerate(services, manager, buffer, 64 * 1024, needed, returned, c.type, c.state),
                  static_cast<DWORD>(ERROR_SUCCESS));
        std::vector<std::wstring> names;
        for (const Record& record : Records(buffer, returned)) {
            names.push_back(record.serviceName);
        }
        EXPECT_EQ(names, c.names) << c.type << " " << c.state;
    }
    // Only the call that asks for Win32 services asks systemd.
    EXPECT_EQ(m_standIn->ListUnitsCalls(), 1);
    services.Close(manager);
}

TEST_F(ServicesBusTest, ManagerHandleRules)
{
    sys::CLinuxServices services({m_bus.Address(), kModules});
    // SC_MANAGER_CONNECT lacks the enumerate right, so the handle opens but Enumerate is refused
    // with ERROR_ACCESS_DENIED.
    SC_HANDLE connectOnly = nullptr;
    ASSERT_EQ(services.Open(nullptr, L"ServicesActive", SC_MANAGER_CONNECT, connectOnly),
              static_cast<DWORD>(ERROR_SUCCESS));
    std::vector<BYTE> buffer;
    DWORD needed = 0;
    DWORD returned = 0;
    EXPECT_EQ(Enumerate(services, connectOnly, buffer, 4096, needed, returned), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(services.Close(connectOnly), static_cast<DWORD>(ERROR_SUCCESS));
    // A second Close of the same handle, and any use after closing, give ERROR_INVALID_HANDLE.
    EXPECT_EQ(services.Close(connectOnly), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(Enumerate(services, connectOnly, buffer, 4096, needed, returned),
              static_cast<DWORD>(ERROR_INVALID_HANDLE));

    SC_HANDLE refused = nullptr;
    // A machine name is refused as an unavailable server, and the database name "ServicesFailed"
    // as missing; neither refused Open writes a handle or counts as open.
    EXPECT_EQ(services.Open(L"otherhost", nullptr, SC_MANAGER_ENUMERATE_SERVICE, refused),
              static_cast<DWORD>(RPC_S_SERVER_UNAVAILABLE));
    EXPECT_EQ(services.Open(nullptr, L"ServicesFailed", SC_MANAGER_ENUMERATE_SERVICE, refused),
              static_cast<DWORD>(ERROR_DATABASE_DOES_NOT_EXIST));
    EXPECT_EQ(refused, nullptr);
    EXPECT_EQ(services.OpenManagerCount(), 0u);
}

// Sets an environment variable for a scope and puts the old value back.
class CScopedEnvironment {
public:
    // m_name keeps the caller's pointer, so the name must outlive this object; the old value is
    // copied before setenv, which may invalidate the pointer getenv returned.
    CScopedEnvironment(const char* name, const std::string& value) : m_name(name)
    {
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        setenv(name, value.c_str(), 1);
    }
    ~CScopedEnvironment()
    {
        if (m_old) {
            setenv(m_name, m_old->c_str(), 1);
        } else {
            unsetenv(m_name);
        }
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST_F(ServicesBusTest, TheScanReachesSystemdOnTheSystemBus)
{
    // The variable is set before the default-constructed CLinuxSystem, which must reach the
    // private bus through it; destruction runs in reverse, so the old value returns last.
    const CScopedEnvironment bus("DBUS_SYSTEM_BUS_ADDRESS", m_bus.Address());
    sys::CLinuxSystem system;
    sys::CScopedSystem scope(system);

    ServiceList list;
    ScanServices(list);

    // The running and pending units, in name order; the host's kernel modules may
    // follow them as drivers with no process.
    const ServiceList units = {
        {L"Daily apt download activities", 0},
        {L"Regular background program processing daemon", 455},
        {L"Halting Unit", 977},
        {L"nameless.service", 0},
        {L"OpenBSD Secure Shell server", 812},
    };
    // backup.service and broken.service are stopped and do not appear; names here are display
    // names, not unit names.
    ASSERT_GE(list.size(), units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        EXPECT_EQ(list[i].name, units[i].name) << i;
        EXPECT_EQ(list[i].processId, units[i].processId) << i;
    }
    for (std::size_t i = units.size(); i < list.size(); ++i) {
        EXPECT_EQ(list[i].processId, 0u) << i;
    }
    EXPECT_EQ(m_standIn->ListUnitsCalls(), 2);
}

TEST(ServicesWithoutBus, OpenFailsAndTheScanLeavesTheListEmpty)
{
    // Nothing listens on this socket path, so Open fails as an unavailable server and leaves the
    // handle null.
    sys::CLinuxServices services({"unix:path=/nonexistent/kestrove/bus", kModules});
    SC_HANDLE manager = nullptr;
    EXPECT_EQ(services.Open(nullptr, nullptr, SC_MANAGER_ENUMERATE_SERVICE, manager),
              static_cast<DWORD>(RPC_S_SERVER_UNAVAILABLE));
    EXPECT_EQ(manager, nullptr);

    const CScopedEnvironment bus("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/kestrove/bus");
    sys::CLinuxSystem system;
    sys::CScopedSystem scope(system);
    // Through the sys:: layer, the same failure gives a null handle and RPC_S_SERVER_UNAVAILABLE
    // as the last error.
    EXPECT_EQ(sys::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ENUMERATE_SERVICE), nullptr);
    EXPECT_EQ(sys::GetLastError(), static_cast<DWORD>(RPC_S_SERVER_UNAVAILABLE));
    ServiceList list;
    ScanServices(list);
    // The list stays empty even though kModules lists modules, so the scan produces no entries
    // when the manager cannot be opened.
    EXPECT_TRUE(list.empty());
}

TEST(ServicesWithoutSystemd, ABusWithoutSystemdIsNoServiceManager)
{
    CPrivateBus bus;
    if (bus.Address().empty()) {
        GTEST_SKIP() << "no private D-Bus daemon: " << bus.Failure();
    }
    // The bus runs but nothing serves systemd on it, and Open gives the same error as no bus at
    // all.
    sys::CLinuxServices services({bus.Address(), kModules});
    SC_HANDLE manager = nullptr;
    EXPECT_EQ(services.Open(nullptr, nullptr, SC_MANAGER_ENUMERATE_SERVICE, manager),
              static_cast<DWORD>(RPC_S_SERVER_UNAVAILABLE));
    EXPECT_EQ(manager, nullptr);
}

}  // namespace
