// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "sources/linux/services/ServiceUnits.h"

namespace {

TEST(ServicesParse, UnitStatesBecomeServiceStatesAndOnlyKnownOnesAreKept)
{
    const struct {
        const char* activeState;
        ServiceState state;
        bool listed;
    } cases[] = {
        {"active", ServiceState::Running, true},         {"reloading", ServiceState::Running, true},
        {"refreshing", ServiceState::Running, true},     {"activating", ServiceState::Starting, true},
        {"deactivating", ServiceState::Stopping, true},  {"inactive", ServiceState::Stopped, true},
        {"failed", ServiceState::Failed, true},         {"maintenance", ServiceState::Unknown, false},
        {"", ServiceState::Unknown, false},              {"Active", ServiceState::Unknown, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sys::ServiceStateOfUnit(c.activeState), c.state) << c.activeState;
        EXPECT_EQ(sys::IsListedUnitState(sys::ServiceStateOfUnit(c.activeState)), c.listed) << c.activeState;
    }
}

// The match is exact and case-sensitive, so "Enabled" is Unknown. Each runtime variant maps like
// its base state, masked states count as Disabled, and every other known state is Manual.
TEST(ServicesParse, UnitFileStatesBecomeStartTypes)
{
    const std::pair<const char*, StartType> cases[] = {
        {"enabled", StartType::Automatic},   {"enabled-runtime", StartType::Automatic},
        {"disabled", StartType::Disabled},   {"masked", StartType::Disabled},
        {"masked-runtime", StartType::Disabled}, {"static", StartType::Manual},
        {"indirect", StartType::Manual},     {"generated", StartType::Manual},
        {"transient", StartType::Manual},    {"linked", StartType::Manual},
        {"linked-runtime", StartType::Manual}, {"alias", StartType::Manual},
        {"bad", StartType::Unknown},         {"", StartType::Unknown},
        {"Enabled", StartType::Unknown},
    };
    for (const auto& [state, type] : cases) {
        EXPECT_EQ(sys::StartTypeOfUnitFile(state), type) << state;
    }
}

// A name is a service only with a non-empty stem and ".service" at the very end.
TEST(ServicesParse, OnlyServiceUnitsAreServices)
{
    EXPECT_TRUE(sys::IsServiceUnit("ssh.service"));
    EXPECT_TRUE(sys::IsServiceUnit("getty@tty1.service"));
    EXPECT_FALSE(sys::IsServiceUnit(".service"));
    EXPECT_FALSE(sys::IsServiceUnit("dbus.socket"));
    EXPECT_FALSE(sys::IsServiceUnit("ssh.service.d"));
    EXPECT_FALSE(sys::IsServiceUnit("service"));
}

// Each line is name, size, use count, dependencies, state and address. The empty line and
// "truncated" (three fields) yield nothing. Tabs separate fields as spaces do, and the last line
// counts without a line feed. Live becomes Running, Loading becomes Starting, and Unloading
// becomes Stopping.
TEST(ServicesParse, KernelModulesInFileOrderWithTheirStates)
{
    const std::string text =
        "nf_tables 339968 0 - Live 0x0000000000000000\n"
        "ext4 1015808 1 - Live 0xffffffffc0a00000 (E)\n"
        "\n"
        "loop_helper 16384 0 - Loading 0x0000000000000000\n"
        "old_driver 16384 0 [permanent], Unloading 0x0000000000000000\n"
        "truncated 16384 0\n"
        "tab\t16384\t2\tnf_tables,\tLive\t0x0";  // no line feed at the end
    const std::vector<sys::KernelModule> modules = sys::ParseKernelModules(text);
    const std::vector<std::pair<std::string, ServiceState>> expected = {
        {"nf_tables", ServiceState::Running},    {"ext4", ServiceState::Running},
        {"loop_helper", ServiceState::Starting}, {"old_driver", ServiceState::Stopping},
        {"tab", ServiceState::Running},
    };
    // ASSERT stops here when the counts differ, so the loop below never indexes past either
    // vector.
    ASSERT_EQ(modules.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(modules[i].name, expected[i].first) << i;
        EXPECT_EQ(modules[i].state, expected[i].second) << i;
    }
    // Empty text gives no modules, not one empty entry.
    EXPECT_TRUE(sys::ParseKernelModules("").empty());
}

}  // namespace
