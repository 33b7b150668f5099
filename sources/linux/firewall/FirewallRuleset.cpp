// SPDX-License-Identifier: GPL-2.0-or-later
#include "sources/linux/firewall/FirewallRuleset.h"

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

namespace sys {

namespace {

using Json = nlohmann::json;
using ChainKey = std::tuple<std::string, std::string, std::string>;  // family, table, chain

// Deeper than any listing of nftables nests; the walks below recurse, so a deeper
// text is refused rather than followed.
constexpr int kDepthLimit = 128;

// The value, or nothing when the text is not JSON or nests too deep. The library's
// parser itself is iterative and its values free themselves without recursion.
std::optional<Json> ParseRuleset(std::string_view text)
{
    bool tooDeep = false;
    const Json::parser_callback_t limit = [&tooDeep](int depth, Json::parse_event_t, Json&) {
        if (depth > kDepthLimit) {
            tooDeep = true;
            return false;  // dropped at once: nothing deeper is kept
        }
        return true;
    };
    Json value = Json::parse(text.begin(), text.end(), limit, /*allow_exceptions=*/false);
    if (value.is_discarded() || tooDeep) {
        return std::nullopt;
    }
    return value;
}

// The text of a string member, or empty when there is none.
std::string_view StringOf(const Json& object, const char* name)
{
    if (!object.is_object()) {
        return {};
    }
    const auto found = object.find(name);
    if (found == object.end() || !found->is_string()) {
        return {};
    }
    return found->get_ref<const std::string&>();
}

const Json* MemberOf(const Json& object, const char* name)
{
    if (!object.is_object()) {
        return nullptr;
    }
    const auto found = object.find(name);
    return found == object.end() ? nullptr : &*found;
}

bool HostFamily(std::string_view family) { return family == "ip" || family == "ip6" || family == "inet"; }

// A drop or reject anywhere in a rule's statements: directly, or as the verdict of a
// map.
bool HoldsDropOrReject(const Json& value)
{
    if (value.is_object()) {
        for (const auto& [name, member] : value.items()) {
            if (name == "drop" || name == "reject" || HoldsDropOrReject(member)) {
                return true;
            }
        }
    } else if (value.is_array()) {
        for (const Json& item : value) {
            if (HoldsDropOrReject(item)) {
                return true;
            }
        }
    }
    return false;
}

// The chains a rule's statements jump or go to.
void CollectJumpTargets(const Json& value, std::vector<std::string_view>& targets)
{
    if (value.is_object()) {
        for (const auto& [name, member] : value.items()) {
            if ((name == "jump" || name == "goto") && !StringOf(member, "target").empty()) {
                targets.push_back(StringOf(member, "target"));
            } else {
                CollectJumpTargets(member, targets);
            }
        }
    } else if (value.is_array()) {
        for (const Json& item : value) {
            CollectJumpTargets(item, targets);
        }
    }
}

ChainKey RuleChain(const Json& rule)
{
    return {std::string(StringOf(rule, "family")), std::string(StringOf(rule, "table")),
            std::string(StringOf(rule, "chain"))};
}

}  // namespace

std::optional<bool> InputIsFiltered(std::string_view rulesetJson)
{
    const std::optional<Json> root = ParseRuleset(rulesetJson);
    if (!root || !root->is_object()) {
        return std::nullopt;
    }
    const Json* entries = MemberOf(*root, "nftables");
    if (entries == nullptr || !entries->is_array()) {
        return std::nullopt;
    }

    // The chains that incoming packets pass: the input base chains, and every chain
    // that a rule of one of them jumps or goes to, in the same table.
    std::set<ChainKey> inputChains;
    for (const Json& entry : *entries) {
        const Json* chain = MemberOf(entry, "chain");
        if (chain == nullptr || !HostFamily(StringOf(*chain, "family")) || StringOf(*chain, "type") != "filter" ||
            StringOf(*chain, "hook") != "input") {
            continue;
        }
        if (StringOf(*chain, "policy") == "drop") {
            return true;
        }
        inputChains.emplace(StringOf(*chain, "family"), StringOf(*chain, "table"), StringOf(*chain, "name"));
    }
    // Each rule with its statements, and the chain it stands in.
    std::vector<std::pair<ChainKey, const Json*>> rules;
    for (const Json& entry : *entries) {
        const Json* rule = MemberOf(entry, "rule");
        const Json* statements = rule != nullptr ? MemberOf(*rule, "expr") : nullptr;
        if (statements != nullptr) {
            rules.emplace_back(RuleChain(*rule), statements);
        }
    }
    // Each pass adds the chains jumped to from those found so far; a ruleset has no
    // more chains than entries, so this ends.
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [key, statements] : rules) {
            if (inputChains.count(key) == 0) {
                continue;
            }
            std::vector<std::string_view> targets;
            CollectJumpTargets(*statements, targets);
            for (std::string_view target : targets) {
                grew |= inputChains.emplace(std::get<0>(key), std::get<1>(key), std::string(target)).second;
            }
        }
    }
    for (const auto& [key, statements] : rules) {
        if (inputChains.count(key) != 0 && HoldsDropOrReject(*statements)) {
            return true;
        }
    }
    return false;
}

}  // namespace sys
