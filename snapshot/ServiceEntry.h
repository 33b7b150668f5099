// SPDX-License-Identifier: GPL-2.0-or-later
// One installed service or driver, and the ordered list a snapshot keeps of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class ServiceState : std::uint8_t { Running, Stopped, Starting, Stopping, Paused, Failed, Unknown };
enum class StartType : std::uint8_t { Automatic, Manual, Disabled, Boot, System, Unknown };

struct ServiceEntry {
    std::wstring name;            // the display name
    std::uint32_t processId = 0;  // the hosting process; 0 for drivers and system-process services
    std::wstring serviceName{};   // the short name (a Windows service key, a systemd unit); empty when unknown
    bool driver = false;
    ServiceState state = ServiceState::Unknown;
    StartType startType = StartType::Unknown;
};

// Stopped and failed services stay in the snapshot, so that a product installed but
// not running can be told, but the report lists and counts only the others, as it
// always has.
inline bool IsListedService(const ServiceEntry& service)
{
    return service.state != ServiceState::Stopped && service.state != ServiceState::Failed;
}

using ServiceList = std::vector<ServiceEntry>;
