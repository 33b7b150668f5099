// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/ServiceUnits.h"

namespace {

// Checks how the Linux service helpers turn unit and kernel-module text into the DWORD service
// states. Each test pairs inputs with the state or the module list that the `sys` functions must
// return.
struct StateCase {
    const char* activeState;
    DWORD state;
};

TEST(ServicesParse, UnitStatesBecomeServiceStates)
{
    // Matching is exact and case-sensitive, so "Active" and the empty string both fall to
    // SERVICE_STOPPED, as "inactive" and "failed" do.
    const StateCase cases[] = {
        {"active", SERVICE_RUNNING},          {"reloading", SERVICE_RUNNING},    {"refreshing", SERVICE_RUNNING},
        {"activating", SERVICE_START_PENDING}, {"deactivating", SERVICE_STOP_PENDING},
        {"inactive", SERVICE_STOPPED},        {"failed", SERVICE_STOPPED},       {"maintenance", SERVICE_STOPPED},
        {"", SERVICE_STOPPED},                {"Active", SERVICE_STOPPED},
    };
    for (const StateCase& c : cases) {
        EXPECT_EQ(sys::ServiceStateOfUnit(c.activeState), c.state) << c.activeState;
    }
}

TEST(ServicesParse, OnlyServiceUnitsAreServices)
{
    EXPECT_TRUE(sys::IsServiceUnit("ssh.service"));
    EXPECT_TRUE(sys::IsServiceUnit("getty@tty1.service"));
    // A unit needs a name before the ".service" suffix, and the suffix must end the name, so
    // "ssh.service.d" is rejected.
    EXPECT_FALSE(sys::IsServiceUnit(".service"));
    EXPECT_FALSE(sys::IsServiceUnit("dbus.socket"));
    EXPECT_FALSE(sys::IsServiceUnit("ssh.service.d"));
    EXPECT_FALSE(sys::IsServiceUnit("service"));
}

TEST(ServicesParse, KernelModulesInFileOrderWithTheirStates)
{
    // The blank line and the three-field "truncated" line yield no module. The fifth field picks
    // the state: Live is running, Loading is start pending and Unloading is stop pending. Tab
    // separators and a missing final line feed still parse.
    const std::string text =
        "nf_tables 339968 0 - Live 0x0000000000000000\n"
        "ext4 1015808 1 - Live 0xffffffffc0a00000 (E)\n"
        "\n"
        "loop_helper 16384 0 - Loading 0x0000000000000000\n"
        "old_driver 16384 0 [permanent], Unloading 0x0000000000000000\n"
        "truncated 16384 0\n"
        "tab\t16384\t2\tnf_tables,\tLive\t0x0";  // no line feed at the end
    const std::vector<sys::KernelModule> modules = sys::ParseKernelModules(text);
    const std::vector<std::pair<std::string, DWORD>> expected = {
        {"nf_tables", SERVICE_RUNNING}, {"ext4", SERVICE_RUNNING},        {"loop_helper", SERVICE_START_PENDING},
        {"old_driver", SERVICE_STOP_PENDING}, {"tab", SERVICE_RUNNING},
    };
    // This is an assertion so that a wrong count stops the test before the loop indexes past the
    // end.
    ASSERT_EQ(modules.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(modules[i].name, expected[i].first) << i;
        EXPECT_EQ(modules[i].state, expected[i].second) << i;
    }
    // Empty text gives an empty list.
    EXPECT_TRUE(sys::ParseKernelModules("").empty());
}

}  // namespace
