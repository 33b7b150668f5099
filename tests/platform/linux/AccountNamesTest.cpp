// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/linux/AccountNames.h"
#include "platform/linux/AccountSid.h"

namespace {

TEST(AccountNames, RootIsTheSystemAccountOthersTheirPasswdNameUnknownEmpty)
{
    // The counts per uid let the test tell a cached answer from a fresh lookup.
    std::map<uid_t, int> asked;
    // The injected lookup knows only uids 1000 and 0 and refuses every other uid.
    sys::CAccountNames names([&](uid_t uid, std::string& name) {
        ++asked[uid];
        if (uid == 1000) {
            name = "alice";
            return true;
        }
        // Uid 0 has an answer here, yet the expected name is "SYSTEM" and the count checked below
        // stays absent, so this branch is never reached.
        if (uid == 0) {
            name = "root";
            return true;
        }
        return false;
    });
    struct Case {
        uid_t uid;
        bool found;
        std::string name;
    } cases[] = {{0, true, "SYSTEM"}, {1000, true, "alice"}, {4242, false, ""}, {1000, true, "alice"}, {4242, false, ""}};
    for (const Case& c : cases) {
        // The name starts as "stale" so the test sees an unknown uid clear it to empty.
        std::string name = "stale";
        EXPECT_EQ(names.NameOf(c.uid, name), c.found) << c.uid;
        EXPECT_EQ(name, c.name) << c.uid;
    }
    // uid 0 never reaches the user database; every other uid reaches it once.
    EXPECT_EQ(asked.count(0), 0u);
    EXPECT_EQ(asked[1000], 1);
    EXPECT_EQ(asked[4242], 1);
}

TEST(AccountNames, PasswdLookupOnThisMachine)
{
    std::string name;
    ASSERT_TRUE(sys::LookUpPasswdName(0, name));
    EXPECT_EQ(name, "root");
    // No system hands out the largest uid.
    EXPECT_FALSE(sys::LookUpPasswdName(static_cast<uid_t>(-2), name));
    // The earlier "root" does not survive a failed lookup: the name comes back empty.
    EXPECT_TRUE(name.empty());
}

TEST(AccountSid, EachUidComesBackFromItsIdentifier)
{
    // The values run up to 0xfffffffe, so the round trip must hold for uids that need all 32 bits.
    for (uid_t uid : {0u, 1u, 1000u, 65534u, 0xfffffffeu}) {
        const std::vector<std::uint8_t> sid = sys::SidOfUid(uid);
        uid_t back = 12345;
        ASSERT_TRUE(sys::UidOfSid(sid.data(), sid.size(), back)) << uid;
        EXPECT_EQ(back, uid);
    }
    // The local system account is S-1-5-18.
    const std::vector<std::uint8_t> system = sys::SidOfUid(0);
    // Revision 1, one sub-authority, the six-byte authority 5 in big-endian order, then the
    // sub-authority 18 as four little-endian bytes: 12 bytes in all.
    const std::vector<std::uint8_t> expected = {1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0};
    EXPECT_EQ(system, expected);
}

TEST(AccountSid, OtherIdentifiersAreNotMapped)
{
    // S-1-5-32-544 (Administrators), a cut identifier, a wrong revision, no identifier.
    const std::vector<std::uint8_t> administrators = {1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x20, 2, 0, 0};
    std::vector<std::uint8_t> wrongRevision = sys::SidOfUid(1000);
    wrongRevision[0] = 2;
    const std::vector<std::uint8_t> user = sys::SidOfUid(1000);
    uid_t uid = 0;
    EXPECT_FALSE(sys::UidOfSid(administrators.data(), administrators.size(), uid));
    // One byte short of a valid identifier must be refused.
    EXPECT_FALSE(sys::UidOfSid(user.data(), user.size() - 1, uid));
    EXPECT_FALSE(sys::UidOfSid(wrongRevision.data(), wrongRevision.size(), uid));
    // A null pointer with a nonzero size is refused, not read.
    EXPECT_FALSE(sys::UidOfSid(nullptr, 16, uid));
}

}  // namespace
