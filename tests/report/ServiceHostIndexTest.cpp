// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "report/ServiceHostIndex.h"

namespace {

std::vector<std::wstring> Names(const CServiceHostIndex& index, std::uint32_t processId)
{
    std::vector<std::wstring> names;
    for (const ServiceEntry* service : index.ServicesOf(processId)) {
        names.push_back(service->name);
    }
    return names;
}

TEST(ServiceHostIndex, EachHostGetsItsOwnServicesInListOrder)
{
    // Hosts taken in turn over a list long enough that a sort which does not keep
    // equal ids in order would mix them up.
    const std::uint32_t hosts[] = {7, 3, 0, 9, 7, 7};
    ServiceList services;
    std::map<std::uint32_t, std::vector<std::wstring>> expected;
    for (int i = 0; i < 300; ++i) {
        const std::uint32_t host = hosts[i % 6];
        services.push_back({L"service " + std::to_wstring(i), host});
        expected[host].push_back(services.back().name);
    }
    const CServiceHostIndex index(services);
    for (const std::uint32_t host : {7u, 3u, 9u}) {
        EXPECT_EQ(Names(index, host), expected[host]) << host;
    }
    // Id 0 marks services without a host process: none is listed under a process 0.
    EXPECT_TRUE(Names(index, 0).empty());
    EXPECT_TRUE(Names(index, 5).empty());
    EXPECT_TRUE(Names(index, 10).empty());
}

}  // namespace
