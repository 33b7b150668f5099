// SPDX-License-Identifier: GPL-2.0-or-later
// What the Windows source puts into the snapshot of the facts this file's neighbours
// read: Defender's own status on a registered product, and the services' state,
// start type and kind.
#include "sources/windows/WindowsSource.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/fake/FakeSystem.h"

namespace {

// The fake Security Center is given only Defender's own status triple and no product list, yet the
// source still yields exactly one antivirus entry; the expected fields show the entry is on,
// neither up to date nor protecting in real time, and carries a signature age of 9 days.
TEST(WindowsSourceCollect, DefendersOwnStatusReachesTheRegisteredProduct)
{
    sys::CFakeSystem system;
    // The scope object lives until the end of the test, so the fake stays in place across Collect
    // and every setting made on it before that call is what the source sees.
    const sys::CScopedSystem scope(system);
    system.SecurityCenter().SetDefenderStatus({true, false, 9u});

    CWindowsSource source;
    CollectRequest request;
    // Processes are switched off and only the registered products are asked for, so the assertions
    // look at that one optional field of the snapshot.
    request.processes = false;
    request.registeredProducts = true;
    Snapshot snapshot;
    std::ostringstream messages;
    source.Collect(request, snapshot, messages);

    // The product list is optional in the snapshot; asking for it must fill it, even when only the
    // status, not a product list, was set.
    ASSERT_TRUE(snapshot.registeredProducts.has_value());
    ASSERT_EQ(snapshot.registeredProducts->size(), 1u);
    const RegisteredProduct& defender = snapshot.registeredProducts->front();
    EXPECT_EQ(defender.kind, ProductKind::Antivirus);
    EXPECT_EQ(defender.displayName, L"Microsoft Defender Antivirus");
    EXPECT_TRUE(defender.on);
    EXPECT_FALSE(defender.upToDate);
    // Both details are optionals that hold values here because they come from Defender's own
    // status, unlike the next test, where they stay empty.
    EXPECT_EQ(defender.realTimeProtection, std::optional<bool>(false));
    EXPECT_EQ(defender.signatureAgeDays, std::optional<std::uint32_t>(9u));
}

// A product that only Security Center lists, with no Defender status set, must leave the real-time
// and signature-age optionals empty rather than reporting false or zero.
TEST(WindowsSourceCollect, SecurityCenterProductsTellNoDefenderDetails)
{
    sys::CFakeSystem system;
    const sys::CScopedSystem scope(system);
    // The entry is a display name, a state number and a path; the test does not read the state
    // number.
    system.SecurityCenter().SetProducts(sys::SecurityProductKind::Antivirus,
                                        {{L"Microsoft Defender Antivirus", 0x61100, L"windowsdefender://"}});

    CWindowsSource source;
    CollectRequest request;
    request.processes = false;
    request.registeredProducts = true;
    Snapshot snapshot;
    std::ostringstream messages;
    source.Collect(request, snapshot, messages);

    ASSERT_EQ(snapshot.registeredProducts->size(), 1u);
    EXPECT_FALSE(snapshot.registeredProducts->front().realTimeProtection.has_value());
    EXPECT_FALSE(snapshot.registeredProducts->front().signatureAgeDays.has_value());
}

// Two records go in: a service that is starting and has a process id, and a file-system driver
// that sets only its type and start type; the snapshot keeps them in the order they were added.
TEST(WindowsSourceCollect, ServicesCarryStateStartTypeAndKind)
{
    sys::CFakeSystem system;
    const sys::CScopedSystem scope(system);
    sys::ServiceRecord service;
    service.serviceName = L"WinDefend";
    service.displayName = L"Microsoft Defender Antivirus Service";
    service.currentState = SERVICE_START_PENDING;
    service.processId = 3120;
    service.startType = SERVICE_AUTO_START;
    system.Services().AddService(service);
    sys::ServiceRecord driver;
    driver.serviceName = L"WdFilter";
    driver.displayName = L"Microsoft Defender Antivirus Mini-Filter Driver";
    // The driver sets no current state; whatever ServiceRecord holds by default is expected to
    // come out as ServiceState::Running.
    driver.serviceType = SERVICE_FILE_SYSTEM_DRIVER;
    driver.startType = SERVICE_BOOT_START;
    system.Services().AddService(driver);

    CWindowsSource source;
    CollectRequest request;
    request.processes = false;
    request.services = true;
    Snapshot snapshot;
    std::ostringstream messages;
    source.Collect(request, snapshot, messages);

    ASSERT_TRUE(snapshot.services.has_value());
    ASSERT_EQ(snapshot.services->size(), 2u);
    // Index 0 is the WinDefend record and index 1 the WdFilter record, because AddService order is
    // kept.
    EXPECT_EQ((*snapshot.services)[0].state, ServiceState::Starting);
    EXPECT_EQ((*snapshot.services)[0].startType, StartType::Automatic);
    // The driver flag comes from the service type: the first record sets none and reads false,
    // while the file-system driver type reads true.
    EXPECT_FALSE((*snapshot.services)[0].driver);
    EXPECT_EQ((*snapshot.services)[1].state, ServiceState::Running);
    EXPECT_EQ((*snapshot.services)[1].startType, StartType::Boot);
    EXPECT_TRUE((*snapshot.services)[1].driver);
}

}  // namespace
