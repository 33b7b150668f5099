// SPDX-License-Identifier: GPL-2.0-or-later
// The services of one listing by the process that hosts them, so that each process
// block finds its own services without a pass over the whole list.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "snapshot/ServiceEntry.h"

class CServiceHostIndex {
public:
    CServiceHostIndex() = default;
    // The list must outlive the index and stay as it is while the index is used.
    explicit CServiceHostIndex(const ServiceList& services);

    // The services the process hosts, in list order. Id 0 hosts none: it marks drivers,
    // services of system processes and services that no process line claimed.
    std::span<const ServiceEntry* const> ServicesOf(std::uint32_t processId) const;

private:
    std::vector<const ServiceEntry*> m_byHost;  // by process id, then in list order
};
