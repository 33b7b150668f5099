// SPDX-License-Identifier: GPL-2.0-or-later
// The service scan on the live system (Wine's own services under Wine): every listed
// service carries the state and start type the service manager gives, read back here
// straight from advapi32.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "platform/System.h"
#include "platform/win32/Win32System.h"
#include "sources/windows/ServiceScan.h"

namespace {

struct Config {
    bool read = false;
    DWORD startType = 0;
    DWORD serviceType = 0;
};

// One call with the largest buffer the manager ever needs (8 KB), apart from the
// scan's own two calls.
Config ConfigOf(SC_HANDLE manager, const std::wstring& serviceName)
{
    Config config;
    SC_HANDLE service = ::OpenServiceW(manager, serviceName.c_str(), SERVICE_QUERY_CONFIG);
    if (service == nullptr) {
        return config;
    }
    std::vector<QUERY_SERVICE_CONFIGW> buffer(8192 / sizeof(QUERY_SERVICE_CONFIGW) + 1);
    DWORD needed = 0;
    if (::QueryServiceConfigW(service, buffer.data(), static_cast<DWORD>(buffer.size() * sizeof(buffer[0])),
                              &needed)) {
        config.read = true;
        config.startType = buffer[0].dwStartType;
        config.serviceType = buffer[0].dwServiceType;
    }
    ::CloseServiceHandle(service);
    return config;
}

bool UnderWine()
{
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

StartType Expected(DWORD startType)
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

// Wine starts its own services and drivers with the prefix (the event log, the
// plug-and-play manager, RPC, the mount manager and the device hosts of its
// drivers), and lets every user read every service's configuration; Windows keeps a
// few from users who are not administrators, and those have an unknown start type.
TEST(LiveServices, WinesOwnServicesCarryTheManagersStateAndStartType)
{
    const sys::CScopedSystem scope(sys::NativeSystem());
    ServiceList list;
    ScanServices(list);
    ASSERT_FALSE(list.empty());

    SC_HANDLE manager = ::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    ASSERT_NE(manager, nullptr);
    std::size_t running = 0;
    std::size_t stopped = 0;
    std::size_t drivers = 0;
    std::size_t startTypesKnown = 0;
    for (const ServiceEntry& entry : list) {
        SCOPED_TRACE(std::string(entry.serviceName.begin(), entry.serviceName.end()));
        // Stopped ones are kept too (a product installed but not running is told),
        // and Windows has no failed state.
        EXPECT_NE(entry.state, ServiceState::Failed);
        EXPECT_NE(entry.state, ServiceState::Unknown);
        running += entry.state == ServiceState::Running ? 1 : 0;
        stopped += entry.state == ServiceState::Stopped ? 1 : 0;
        drivers += entry.driver ? 1 : 0;

        SERVICE_STATUS_PROCESS status{};
        DWORD needed = 0;
        SC_HANDLE service = ::OpenServiceW(manager, entry.serviceName.c_str(), SERVICE_QUERY_STATUS);
        if (service != nullptr) {
            if (::QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status),
                                       sizeof(status), &needed) &&
                status.dwCurrentState == SERVICE_RUNNING) {
                // Still running now: it was running when the scan saw it.
                EXPECT_EQ(entry.state, ServiceState::Running);
            }
            ::CloseServiceHandle(service);
        }

        const Config config = ConfigOf(manager, entry.serviceName);
        if (!config.read) {
            EXPECT_EQ(entry.startType, StartType::Unknown);
            continue;
        }
        ++startTypesKnown;
        EXPECT_EQ(entry.startType, Expected(config.startType));
        EXPECT_EQ(entry.driver, (config.serviceType & SERVICE_DRIVER) != 0);
    }
    ::CloseServiceHandle(manager);
    EXPECT_GT(running, 0u);
    // Both systems install services they do not start (Wine's BITS and font cache).
    EXPECT_GT(stopped, 0u);
    // Wine runs drivers of its own too (its mount manager, its network proxies).
    EXPECT_GT(drivers, 0u);
    if (UnderWine()) {
        EXPECT_EQ(startTypesKnown, list.size());
    } else {
        EXPECT_GT(startTypesKnown, 0u);
    }
}

}  // namespace
