// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "platform/linux/FirewallRuleset.h"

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
    };
    for (const char* text : cases) {
        EXPECT_EQ(sys::InputIsFiltered(text), std::nullopt) << text;
    }
}

}  // namespace
