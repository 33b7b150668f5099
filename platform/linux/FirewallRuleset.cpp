// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/linux/FirewallRuleset.h"

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/linux/JsonReader.h"

namespace sys {

namespace {

using ChainKey = std::tuple<std::string, std::string, std::string>;  // family, table, chain

bool HostFamily(std::string_view family) { return family == "ip" || family == "ip6" || family == "inet"; }

// A drop or reject anywhere in a rule's statements: directly, or as the verdict of a
// map.
bool HoldsDropOrReject(const CJsonValue& value)
{
    for (const auto& member : value.members) {
        if (member.name == "drop" || member.name == "reject" || HoldsDropOrReject(member.value)) {
            return true;
        }
    }
    for (const CJsonValue& item : value.items) {
        if (HoldsDropOrReject(item)) {
            return true;
        }
    }
    return false;
}

// The chains a rule's statements jump or go to.
void CollectJumpTargets(const CJsonValue& value, std::vector<std::string_view>& targets)
{
    for (const auto& member : value.members) {
        if ((member.name == "jump" || member.name == "goto") && !member.value.StringOf("target").empty()) {
            targets.push_back(member.value.StringOf("target"));
        } else {
            CollectJumpTargets(member.value, targets);
        }
    }
    for (const CJsonValue& item : value.items) {
        CollectJumpTargets(item, targets);
    }
}

}  // namespace

std::optional<bool> InputIsFiltered(std::string_view rulesetJson)
{
    const std::optional<CJsonValue> root = ParseJson(rulesetJson);
    if (!root || !root->Is(CJsonValue::Kind::Object)) {
        return std::nullopt;
    }
    const CJsonValue* entries = root->Find("nftables");
    if (entries == nullptr || !entries->Is(CJsonValue::Kind::Array)) {
        return std::nullopt;
    }

    // The chains that incoming packets pass: the input base chains, and every chain
    // that a rule of one of them jumps or goes to, in the same table.
    std::set<ChainKey> inputChains;
    for (const CJsonValue& entry : entries->items) {
        const CJsonValue* chain = entry.Find("chain");
        if (chain == nullptr || !HostFamily(chain->StringOf("family")) || chain->StringOf("type") != "filter" ||
            chain->StringOf("hook") != "input") {
            continue;
        }
        if (chain->StringOf("policy") == "drop") {
            return true;
        }
        inputChains.emplace(chain->StringOf("family"), chain->StringOf("table"), chain->StringOf("name"));
    }
    std::vector<const CJsonValue*> rules;
    for (const CJsonValue& entry : entries->items) {
        const CJsonValue* rule = entry.Find("rule");
        const CJsonValue* statements = rule != nullptr ? rule->Find("expr") : nullptr;
        if (statements != nullptr) {
            rules.push_back(rule);
        }
    }
    // Each pass adds the chains jumped to from those found so far; a ruleset has no
    // more chains than entries, so this ends.
    for (bool grew = true; grew;) {
        grew = false;
        for (const CJsonValue* rule : rules) {
            const ChainKey key(rule->StringOf("family"), rule->StringOf("table"), rule->StringOf("chain"));
            if (inputChains.count(key) == 0) {
                continue;
            }
            std::vector<std::string_view> targets;
            CollectJumpTargets(*rule->Find("expr"), targets);
            for (std::string_view target : targets) {
                grew |= inputChains.emplace(std::get<0>(key), std::get<1>(key), std::string(target)).second;
            }
        }
    }
    for (const CJsonValue* rule : rules) {
        const ChainKey key(rule->StringOf("family"), rule->StringOf("table"), rule->StringOf("chain"));
        if (inputChains.count(key) != 0 && HoldsDropOrReject(*rule->Find("expr"))) {
            return true;
        }
    }
    return false;
}

}  // namespace sys
