// SPDX-License-Identifier: GPL-2.0-or-later
// The verdict on a legacy iptables filter table, from chains as libiptc shows them.
#include <gtest/gtest.h>

#include "sources/linux/firewall/LegacyFilter.h"

namespace sys {
namespace {

using Table = std::vector<LegacyChain>;

// Builds a built-in chain as the three values LegacyChain is brace-initialized from, in order: its
// name, its policy string, and the targets of its rules in rule order.
LegacyChain Builtin(const char* name, const char* policy, std::vector<std::string> targets = {})
{
    return {name, policy, std::move(targets)};
}

// A user chain gets an empty policy string, so only the targets of its rules can make it filter; a
// jump is simply a target that names another chain in the table.
LegacyChain User(const char* name, std::vector<std::string> targets)
{
    return {name, "", std::move(targets)};
}

TEST(LegacyFilter, InputIsFilteredByItsPolicyOrADropOrRejectItReaches)
{
    struct Case {
        const char* what;
        Table table;
        bool filtered;
    };
    // Each case has a verdict that takes more than a policy to reach. Targets come after a rule
    // with no target and a LOG target, a drop is two jumps deep, and "a" and "b" jump to each
    // other in a cycle that must still end with false. A user chain named "drop" must not count as
    // a verdict.
    const Case cases[] = {
        {"empty table", {}, false},
        {"accept policies", {Builtin("INPUT", "ACCEPT"), Builtin("FORWARD", "ACCEPT"), Builtin("OUTPUT", "ACCEPT")},
         false},
        {"drop policy", {Builtin("INPUT", "DROP")}, true},
        {"drop policy elsewhere", {Builtin("INPUT", "ACCEPT"), Builtin("OUTPUT", "DROP"), Builtin("FORWARD", "DROP")},
         false},
        {"reject rule", {Builtin("INPUT", "ACCEPT", {"ACCEPT", "REJECT"})}, true},
        {"drop after a rule without target", {Builtin("INPUT", "ACCEPT", {"", "LOG", "DROP"})}, true},
        {"drop two jumps away",
         {Builtin("INPUT", "ACCEPT", {"ACCEPT", "first"}), User("first", {"RETURN", "second"}), User("second", {"DROP"})},
         true},
        {"drop in a chain only OUTPUT jumps to",
         {Builtin("INPUT", "ACCEPT"), Builtin("OUTPUT", "ACCEPT", {"guard"}), User("guard", {"DROP"})}, false},
        {"jumps in a circle", {Builtin("INPUT", "ACCEPT", {"a"}), User("a", {"b"}), User("b", {"a", "ACCEPT"})}, false},
        {"a chain named like a verdict's lower case", {Builtin("INPUT", "ACCEPT", {"drop"}), User("drop", {"ACCEPT"})},
         false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LegacyInputIsFiltered(c.table), c.filtered) << c.what;
    }
}

// The argument is the text of the kernel's list of tables, one name per line. A name matches only
// as a whole line, so "filters" fails, and the last name counts with or without its newline.
TEST(LegacyFilter, TheKernelsListOfTablesNamesFilter)
{
    EXPECT_TRUE(NamesFilterTable("filter\n"));
    EXPECT_TRUE(NamesFilterTable("nat\nfilter\nmangle\n"));
    EXPECT_TRUE(NamesFilterTable("filter"));
    EXPECT_FALSE(NamesFilterTable("nat\nmangle\n"));
    EXPECT_FALSE(NamesFilterTable("filters\n"));
    EXPECT_FALSE(NamesFilterTable(""));
}

}  // namespace
}  // namespace sys
