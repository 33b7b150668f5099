// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/linux/AccountSid.h"

namespace {

TEST(AccountSid, EachUidComesBackFromItsIdentifier)
{
    // Each uid, including 0 and values using all 32 bits, must map back exactly.
    for (uid_t uid : {0u, 1u, 1000u, 65534u, 0xfffffffeu}) {
        const std::vector<std::uint8_t> sid = sys::SidOfUid(uid);
        uid_t back = 12345;
        ASSERT_TRUE(sys::UidOfSid(sid.data(), sid.size(), back)) << uid;
        EXPECT_EQ(back, uid);
    }
    // The local system account is S-1-5-18.
    const std::vector<std::uint8_t> system = sys::SidOfUid(0);
    // Header byte 1 is the sub-authority count, 1 here; byte 7 is the authority 5; the last four
    // bytes hold 18 in little-endian order.
    const std::vector<std::uint8_t> expected = {1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0};
    EXPECT_EQ(system, expected);
}

TEST(AccountSid, OtherIdentifiersAreNotMapped)
{
    // S-1-5-32-544 (Administrators), a cut identifier, a wrong revision, no identifier.
    const std::vector<std::uint8_t> administrators = {1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x20, 2, 0, 0};
    std::vector<std::uint8_t> wrongRevision = sys::SidOfUid(1000);
    // Only the revision byte is changed, so the rest of the identifier is still valid.
    wrongRevision[0] = 2;
    const std::vector<std::uint8_t> user = sys::SidOfUid(1000);
    uid_t uid = 0;
    EXPECT_FALSE(sys::UidOfSid(administrators.data(), administrators.size(), uid));
    // Truncating the last byte makes the length disagree with the stated count.
    EXPECT_FALSE(sys::UidOfSid(user.data(), user.size() - 1, uid));
    EXPECT_FALSE(sys::UidOfSid(wrongRevision.data(), wrongRevision.size(), uid));
    // Null data is refused even though the size claims 16 bytes.
    EXPECT_FALSE(sys::UidOfSid(nullptr, 16, uid));
}

}  // namespace
