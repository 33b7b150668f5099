// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include "platform/System.h"
#include "platform/SystemVersion.h"
#include "platform/fake/FakeSystem.h"

namespace {

// Each case pins one version: 5.0 is refused though its major is 5, and 4.90 is refused despite
// its larger minor, so the minor only decides when the majors tie.
TEST(SystemVersion, LaterMajorCountsWhateverItsMinorAndEarlierMajorNeverDoes)
{
    struct Case {
        DWORD major, minor;
        bool atLeast51;
    };
    const Case cases[] = {
        {4, 90, false}, {5, 0, false}, {5, 1, true}, {5, 2, true}, {6, 0, true}, {10, 0, true},
    };
    for (const Case& c : cases) {
        sys::CFakeSystem fake;
        // The scope routes the sys:: calls to this iteration's fake, so no version set here leaks
        // into the next case.
        sys::CScopedSystem scope(fake);
        fake.Core().SetVersion(c.major, c.minor);
        EXPECT_EQ(sys::IsNtVersionAtLeast(5, 1), c.atLeast51) << c.major << "." << c.minor;
    }
}

TEST(SystemVersion, NoSystemVersionIsNoVersion)
{
    // A system that offers no calls cannot say its version, not even 0.0.
    sys::CSystem bare;
    sys::CScopedSystem scope(bare);
    EXPECT_FALSE(sys::IsNtVersionAtLeast(0, 0));
}

}  // namespace
