// SPDX-License-Identifier: GPL-2.0-or-later
// The Linux source's services: systemd's units on a private bus with a stand-in for
// systemd, the kernel modules from a fixture, and the bus missing or without systemd.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "sources/linux/LinuxSource.h"
#include "tests/sources/linux/ServicesBusStandIn.h"

namespace {

using testing_services::CPrivateBus;
using testing_services::CSystemdStandIn;

// KESTROVE_TEST_DATA is a string literal joined with the rest at compile time; the services test
// expects four kernel modules from this file.
const std::string kModules = KESTROVE_TEST_DATA "/services/modules.txt";

// Fields: unit id, description, load state, active state, main pid, a flag that is false for
// nameless.service, which then has no unit object, and unit file state. The expected list maps
// active and reloading to Running, activating to Starting, deactivating to Stopping, inactive to
// Stopped and failed to Failed. It maps enabled to Automatic, disabled and masked to Disabled, and
// static and transient to Manual.
const std::vector<CSystemdStandIn::Unit> kUnits = {
    {"ssh.service", "OpenBSD Secure Shell server", "loaded", "active", 812, true, "enabled"},
    {"cron.service", "Regular background program processing daemon", "loaded", "reloading", 455, true, "enabled"},
    {"backup.service", "Nightly Backup", "loaded", "inactive", 0, true, "disabled"},
    {"apt-daily.service", "Daily apt download activities", "loaded", "activating", 0, true, "static"},
    {"halting.service", "Halting Unit", "loaded", "deactivating", 977, true, "masked"},
    {"broken.service", "Broken Unit", "loaded", "failed", 0, true, "enabled"},
    {"dbus.socket", "D-Bus System Message Bus Socket", "loaded", "active", 0, true, "enabled"},
    {"missing.service", "missing.service", "not-found", "active", 0, true, ""},
    {"run-u7.service", "Transient job", "loaded", "active", 4242, true, "transient"},
    {"nameless.service", "", "loaded", "active", 31, false, "enabled"},
};

// Sets an environment variable for the life of the object.
class CScopedEnvironment {
public:
    // The old value is saved before setenv overwrites it, so the destructor can tell "was set"
    // from "was not set".
    CScopedEnvironment(const char* name, const std::string& value) : m_name(name)
    {
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        ::setenv(name, value.c_str(), 1);
    }
    // Restores the saved value or removes the variable, leaving the environment as it was for
    // later tests.
    ~CScopedEnvironment()
    {
        if (m_old) {
            ::setenv(m_name, m_old->c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
    }
    // Not copyable, so only one object restores a given variable.
    CScopedEnvironment(const CScopedEnvironment&) = delete;
    CScopedEnvironment& operator=(const CScopedEnvironment&) = delete;

private:
    // Kept as a pointer, so the name must outlive the object; the callers here pass literals.
    const char* m_name;
    std::optional<std::string> m_old;
};

struct Collected {
    CollectResult result;
    Snapshot snapshot;
};

// Builds a source that reads services only, from the given bus and the modules file; with an empty
// address it takes the bus from the environment.
Collected CollectServices(const std::string& busAddress)
{
    sys::LinuxSourcePlaces places;
    places.busAddress = busAddress;
    places.modulesPath = kModules;
    places.packages = sys::PackageSources::None();
    sys::CLinuxSource source(places);
    CollectRequest request;
    request.services = true;
    request.processes = false;
    Collected collected;
    std::ostringstream messages;
    collected.result = source.Collect(request, collected.snapshot, messages);
    return collected;
}

// m_bus is declared first, so it is built before the systemd object and destroyed after it.
class LinuxSourceServices : public testing::Test {
protected:
    void SetUp() override
    {
        // Without a private D-Bus daemon the test is skipped, not failed.
        if (m_bus.Address().empty()) {
            GTEST_SKIP() << "no private D-Bus daemon: " << m_bus.Failure();
        }
        m_standIn.emplace(m_bus.Address(), kUnits);
        ASSERT_TRUE(m_standIn->Ready());
    }

    CPrivateBus m_bus;
    std::optional<CSystemdStandIn> m_standIn;
};

// Units come sorted by id, then the kernel modules with driver set and StartType::System, in the
// order the expected list gives.
TEST_F(LinuxSourceServices, LoadedUnitsInEveryKnownStateByIdThenModulesAsDrivers)
{
    const Collected collected = CollectServices(m_bus.Address());
    EXPECT_TRUE(collected.result.services.Ok());
    ASSERT_TRUE(collected.snapshot.services.has_value());
    const ServiceList expected = {
        {L"Daily apt download activities", 0, L"apt-daily.service", false, ServiceState::Starting, StartType::Manual},
        // Stopped and failed units are kept, so that a product not running can be told.
        {L"Nightly Backup", 0, L"backup.service", false, ServiceState::Stopped, StartType::Disabled},
        {L"Broken Unit", 0, L"broken.service", false, ServiceState::Failed, StartType::Automatic},
        {L"Regular background program processing daemon", 455, L"cron.service", false, ServiceState::Running,
         StartType::Automatic},
        {L"Halting Unit", 977, L"halting.service", false, ServiceState::Stopping, StartType::Disabled},
        // No description: the unit id stands in; no unit object: no main process and
        // no start type.
        {L"nameless.service", 0, L"nameless.service", false, ServiceState::Running, StartType::Unknown},
        {L"Transient job", 4242, L"run-u7.service", false, ServiceState::Running, StartType::Manual},
        {L"OpenBSD Secure Shell server", 812, L"ssh.service", false, ServiceState::Running, StartType::Automatic},
        {L"nf_tables", 0, L"nf_tables", true, ServiceState::Running, StartType::System},
        {L"ext4", 0, L"ext4", true, ServiceState::Running, StartType::System},
        {L"loop_helper", 0, L"loop_helper", true, ServiceState::Starting, StartType::System},
        {L"old_driver", 0, L"old_driver", true, ServiceState::Stopping, StartType::System},
    };
    const ServiceList& got = *collected.snapshot.services;
    // Checked first so the loop below never indexes past the end of got.
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // SCOPED_TRACE adds the index to every failure in this pass of the loop.
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].name, expected[i].name);
        EXPECT_EQ(got[i].serviceName, expected[i].serviceName);
        EXPECT_EQ(got[i].processId, expected[i].processId);
        EXPECT_EQ(got[i].driver, expected[i].driver);
        EXPECT_EQ(got[i].state, expected[i].state);
        EXPECT_EQ(got[i].startType, expected[i].startType);
    }
    // Units that are not kept (a socket, one not found) are not asked for their main
    // process.
    EXPECT_EQ(m_standIn->MainPidReads(), 7);
}

TEST_F(LinuxSourceServices, TheSystemBusIsTheOneTheEnvironmentNames)
{
    // Set for this test only; the variable is restored when the object goes.
    const CScopedEnvironment bus("DBUS_SYSTEM_BUS_ADDRESS", m_bus.Address());
    // An empty address: the source takes the system bus from DBUS_SYSTEM_BUS_ADDRESS.
    const Collected collected = CollectServices("");
    EXPECT_TRUE(collected.result.services.Ok());
    ASSERT_TRUE(collected.snapshot.services.has_value());
    ASSERT_FALSE(collected.snapshot.services->empty());
    EXPECT_EQ(collected.snapshot.services->front().serviceName, L"apt-daily.service");
    // The collect lists the units with exactly one call.
    EXPECT_EQ(m_standIn->ListUnitsCalls(), 1);
}

TEST(LinuxSourceServicesUnreachable, WithoutABusOrSystemdTheListIsEmptyAndSaysSo)
{
    // No bus listens at this path. The result is NotSupported with a present but empty list, and
    // the kernel modules are not added either.
    const Collected noBus = CollectServices("unix:path=/nonexistent/kestrove/bus");
    EXPECT_EQ(noBus.result.services.outcome, Outcome::NotSupported);
    ASSERT_TRUE(noBus.snapshot.services.has_value());
    EXPECT_TRUE(noBus.snapshot.services->empty());  // no kernel modules either

    CPrivateBus bus;
    if (bus.Address().empty()) {
        GTEST_SKIP() << "no private D-Bus daemon: " << bus.Failure();
    }
    // A bus without systemd on it counts the same as no bus at all.
    const Collected noSystemd = CollectServices(bus.Address());
    EXPECT_EQ(noSystemd.result.services.outcome, Outcome::NotSupported);
    ASSERT_TRUE(noSystemd.snapshot.services.has_value());
    EXPECT_TRUE(noSystemd.snapshot.services->empty());
}

// Registered products are not supported here and come back as a present but empty list, while
// services, not asked for, stay unset.
TEST(LinuxSourceProducts, LinuxHasNoSecurityCentre)
{
    sys::LinuxSourcePlaces places;
    places.packages = sys::PackageSources::None();
    sys::CLinuxSource source(places);
    CollectRequest request;
    request.registeredProducts = true;
    request.processes = false;
    Snapshot snapshot;
    std::ostringstream messages;
    const CollectResult result = source.Collect(request, snapshot, messages);
    EXPECT_EQ(result.registeredProducts.outcome, Outcome::NotSupported);
    ASSERT_TRUE(snapshot.registeredProducts.has_value());
    EXPECT_TRUE(snapshot.registeredProducts->empty());
    EXPECT_FALSE(snapshot.services.has_value());  // not asked for
}

}  // namespace
