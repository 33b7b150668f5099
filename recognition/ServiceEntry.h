// SPDX-License-Identifier: GPL-2.0-or-later
// One installed service or driver, and the ordered list a listing keeps of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ServiceEntry {
    std::wstring name;            // the display name
    std::uint32_t processId = 0;  // the hosting process; 0 for drivers and system-process services
    std::wstring serviceName{};   // the short name (a Windows service key, a systemd unit); empty when unknown
};

using ServiceList = std::vector<ServiceEntry>;
