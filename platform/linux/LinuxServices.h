// SPDX-License-Identifier: GPL-2.0-or-later
// The service manager on Linux: systemd's service units, reached over the system
// D-Bus, and the loaded kernel modules as kernel drivers.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ServiceCalls.h"

namespace sys {

class CLinuxServices {
public:
    // Where the services come from. An empty bus address is the system bus (which
    // honours DBUS_SYSTEM_BUS_ADDRESS).
    struct Sources {
        std::string busAddress;
        std::string modulesPath = "/proc/modules";
    };

    CLinuxServices();
    explicit CLinuxServices(Sources sources);
    ~CLinuxServices();
    CLinuxServices(const CLinuxServices&) = delete;
    CLinuxServices& operator=(const CLinuxServices&) = delete;

    // The calls; each returns ERROR_SUCCESS or the error to fail with. A manager
    // handle is a connection to the bus on which systemd answers.
    DWORD Open(LPCWSTR machineName, LPCWSTR databaseName, DWORD access, SC_HANDLE& handle);
    DWORD Enumerate(SC_HANDLE manager, SC_ENUM_TYPE infoLevel, DWORD serviceType, DWORD serviceState, BYTE* services,
                    DWORD bufferSize, LPDWORD bytesNeeded, LPDWORD servicesReturned, LPDWORD resumeHandle,
                    LPCWSTR groupName);
    DWORD Close(SC_HANDLE handle);

    std::size_t OpenManagerCount();

private:
    class CManager;

    Sources m_sources;
    std::mutex m_mutex;
    std::map<SC_HANDLE, std::unique_ptr<CManager>> m_managers;
};

}  // namespace sys
