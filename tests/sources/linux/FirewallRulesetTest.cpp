// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "sources/linux/firewall/FirewallRuleset.h"

namespace {

std::string Fixture(const std::string& name)
{
    std::ifstream in(std::string(KESTROVE_TEST_DATA "/firewall/") + name + ".json", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct VerdictCase {
    const char* fixture;
    bool filtered;
};

// Listings taken from nftables itself, one per kind of ruleset.
TEST(FirewallRuleset, VerdictOnListingsOfNftables)
{
    const VerdictCase cases[] = {
        {"empty", false},
        {"iptables-policy-drop", true},   // ufw through iptables-nft: drop policy
        {"firewalld-reject", true},       // accept policy, final reject
        {"accept-only", false},
        {"output-only", false},           // drop policies on other hooks
        {"vmap-drop", true},              // the drop is a map's verdict
        {"netdev-ingress-drop", false},   // not the host's input hook
        {"jumped-chain-drops", true},     // the drop is in a chain the input chain jumps to
        {"unreached-chain-drops", false}, // drops in chains no input packet reaches
        {"nat-input-drop", false},        // a nat chain on input is no filter
    };
    for (const VerdictCase& c : cases) {
        const std::string json = Fixture(c.fixture);
        ASSERT_FALSE(json.empty()) << c.fixture;
        EXPECT_EQ(sys::InputIsFiltered(json), std::optional<bool>(c.filtered)) << c.fixture;
    }
}

TEST(FirewallRuleset, ChainsAreToldApartByFamilyAndTable)
{
    // A rule with a drop in a chain named like the input chain, but in another table.
    const std::string json = R"({"nftables": [
        {"chain": {"family": "inet", "table": "a", "name": "input", "type": "filter", "hook": "input",
                   "policy": "accept"}},
        {"chain": {"family": "inet", "table": "b", "name": "input"}},
        {"chain": {"family": "ip", "table": "a", "name": "input"}},
        {"rule": {"family": "inet", "table": "b", "chain": "input", "expr": [{"drop": null}]}},
        {"rule": {"family": "ip", "table": "a", "chain": "input", "expr": [{"drop": null}]}}]})";
    EXPECT_EQ(sys::InputIsFiltered(json), std::optional<bool>(false));

    // Jumps loop between two chains; the search still ends.
    const std::string loop = R"({"nftables": [
        {"chain": {"family": "ip", "table": "t", "name": "in", "type": "filter", "hook": "input", "policy": "accept"}},
        {"rule": {"family": "ip", "table": "t", "chain": "in", "expr": [{"jump": {"target": "x"}}]}},
        {"rule": {"family": "ip", "table": "t", "chain": "x", "expr": [{"goto": {"target": "in"}}]}},
        {"rule": {"family": "ip", "table": "t", "chain": "x", "expr": [{"counter": {"packets": 0, "bytes": 0}}]}}]})";
    EXPECT_EQ(sys::InputIsFiltered(loop), std::optional<bool>(false));
}

TEST(FirewallRuleset, TextThatIsNoListingGivesNoVerdict)
{
    const char* cases[] = {
        "",
        "not json",
        "[]",
        R"({"nftables": {}})",
        R"({"other": []})",
        R"({"nftables": [{"chain": {"family": "ip")",  // cut short
        R"({"nftables": [], "x": "\ud83d"})",         // a lone surrogate is no JSON text
        "{\"nftables\": [], \"x\": \"\xC3\"}",          // nor is a string cut inside a character
    };
    for (const char* text : cases) {
        EXPECT_EQ(sys::InputIsFiltered(text), std::nullopt) << text;
    }
}

// A rule whose statements nest far deeper than nftables ever writes them: refused
// before the walk, which follows nesting by recursion, could run out of stack. The
// same rule at a sane depth still gives its verdict.
TEST(FirewallRuleset, NestingBeyondAnyListingIsRefusedNotFollowed)
{
    const auto rule = [](int depth) {
        return R"({"nftables": [{"chain": {"family": "ip", "table": "t", "name": "in", "type": "filter",)"
               R"( "hook": "input", "policy": "accept"}}, {"rule": {"family": "ip", "table": "t", "chain": "in",)"
               R"( "expr": )" +
               std::string(depth, '[') + R"({"drop": null})" + std::string(depth, ']') + "}}]}";
    };
    EXPECT_EQ(sys::InputIsFiltered(rule(20)), std::optional<bool>(true));
    EXPECT_EQ(sys::InputIsFiltered(rule(500)), std::nullopt);
    EXPECT_EQ(sys::InputIsFiltered(std::string(1'000'000, '[') + std::string(1'000'000, ']')), std::nullopt);
}

TEST(FirewallRuleset, EscapedTextInNamesIsReadAsUtf8)
{
    // A table named with escapes, one of them a surrogate pair: the rule's chain
    // is found by the decoded name.
    const std::string json = R"({"nftables": [
        {"chain": {"family": "inet", "table": "caf\u00e9\ud83d\ude00", "name": "in", "type": "filter",
                   "hook": "input", "policy": "accept"}},
        {"rule": {"family": "inet", "table": "caf\u00e9\ud83d\ude00", "chain": "in", "expr": [{"reject": null}]}}]})";
    EXPECT_EQ(sys::InputIsFiltered(json), std::optional<bool>(true));
    const std::string other = R"({"nftables": [
        {"chain": {"family": "inet", "table": "caf\u00e9", "name": "in", "type": "filter",
                   "hook": "input", "policy": "accept"}},
        {"rule": {"family": "inet", "table": "cafe", "chain": "in", "expr": [{"reject": null}]}}]})";
    EXPECT_EQ(sys::InputIsFiltered(other), std::optional<bool>(false));
}

}  // namespace
