// SPDX-License-Identifier: GPL-2.0-or-later
// systemd's service manager over D-Bus: the service units it has loaded, with what the
// listing shows of each. libsystemd is opened at the first connection (SharedLibrary.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct sd_bus;

namespace sys {

// A unit as the manager's ListUnits gives it.
struct SystemdUnit {
    std::string name;  // the unit id, "ssh.service"
    std::string description;
    std::string loadState;
    std::string activeState;
    std::string path;  // its object on the bus
};

class CSystemdBus {
public:
    CSystemdBus();
    ~CSystemdBus();
    CSystemdBus(const CSystemdBus&) = delete;
    CSystemdBus& operator=(const CSystemdBus&) = delete;

    // Connects to the bus at address; empty is the system bus (which honours
    // DBUS_SYSTEM_BUS_ADDRESS). 0, or the negative errno of the failure (-ENOSYS when
    // libsystemd is missing).
    int Connect(const std::string& address);

    // Whether systemd owns its name on the connected bus.
    bool SystemdIsOnTheBus();

    // Every loaded service unit (units only referenced, with no file behind them, are
    // left out), in the manager's order. 0, or the negative errno of the call.
    int ListServiceUnits(std::vector<SystemdUnit>& units);

    // A service unit's main process; 0 when it has none or the unit does not answer.
    std::uint32_t MainProcessOf(const std::string& path);

    // A unit's UnitFileState ("enabled", "static", ...); empty when it does not answer.
    std::string UnitFileStateOf(const std::string& path);

private:
    struct Unref {
        void operator()(sd_bus* bus) const;
    };
    std::unique_ptr<sd_bus, Unref> m_bus;
};

}  // namespace sys
