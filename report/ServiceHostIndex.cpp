// SPDX-License-Identifier: GPL-2.0-or-later
#include "report/ServiceHostIndex.h"

#include <algorithm>

namespace {

// Orders services by their host's id; also compares a service with an id.
struct ByHost {
    bool operator()(const ServiceEntry* a, const ServiceEntry* b) const { return a->processId < b->processId; }
    bool operator()(const ServiceEntry* a, std::uint32_t id) const { return a->processId < id; }
    bool operator()(std::uint32_t id, const ServiceEntry* b) const { return id < b->processId; }
};

}  // namespace

CServiceHostIndex::CServiceHostIndex(const ServiceList& services)
{
    for (const ServiceEntry& service : services) {
        if (service.processId != 0) {
            m_byHost.push_back(&service);
        }
    }
    // Stable: the services of one process keep their order in the list.
    std::stable_sort(m_byHost.begin(), m_byHost.end(), ByHost{});
}

std::span<const ServiceEntry* const> CServiceHostIndex::ServicesOf(std::uint32_t processId) const
{
    if (processId == 0) {
        return {};
    }
    const auto [first, last] = std::equal_range(m_byHost.begin(), m_byHost.end(), processId, ByHost{});
    return {first, last};
}
