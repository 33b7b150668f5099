// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "sources/linux/system/AccountNames.h"

namespace {

TEST(AccountNames, EveryUidIsItsPasswdNameLookedUpOnceUnknownEmpty)
{
    std::map<uid_t, int> asked;
    sys::CAccountNames names([&](uid_t uid, std::string& name) {
        ++asked[uid];
        if (uid == 1000) {
            name = "alice";
            return true;
        }
        if (uid == 0) {
            name = "toor";  // whatever the database calls it
            return true;
        }
        return false;
    });
    struct Case {
        uid_t uid;
        bool found;
        std::string name;
    } cases[] = {{0, true, "toor"},    {1000, true, "alice"}, {4242, false, ""},
                 {1000, true, "alice"}, {4242, false, ""},    {0, true, "toor"}};
    for (const Case& c : cases) {
        std::string name = "stale";
        EXPECT_EQ(names.NameOf(c.uid, name), c.found) << c.uid;
        EXPECT_EQ(name, c.name) << c.uid;
    }
    // Root is no account of its own kind: its passwd name, looked up like any other.
    EXPECT_EQ(asked[0], 1);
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
    EXPECT_TRUE(name.empty());
}

}  // namespace
