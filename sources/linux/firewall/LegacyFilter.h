// SPDX-License-Identifier: GPL-2.0-or-later
// The legacy iptables filter tables (IPv4 and IPv6), which rules made by
// iptables-legacy live in and nftables does not show. Read through libiptc, the
// kernel's own interface for them; the verdict is apart from the reading.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sys {

// One chain of a filter table.
struct LegacyChain {
    std::string name;
    std::string policy;                // built-in chains: "ACCEPT", "DROP"; empty for user chains
    std::vector<std::string> targets;  // the target of each rule, in order: a verdict or a chain
};

// True when the INPUT chain has a DROP policy, or when it or a chain reached from it
// by jumps or gotos holds a rule whose target is DROP or REJECT.
bool LegacyInputIsFiltered(const std::vector<LegacyChain>& table);

// Whether a /proc/net/ip*_tables_names listing names the filter table.
bool NamesFilterTable(std::string_view tableNames);

struct LegacyRead {
    // Absent: no legacy filter table exists (the usual case today).
    enum class Outcome { Absent, Read, AccessDenied, Failed };

    LegacyRead() = default;
    LegacyRead(Outcome outcome_, bool filtered_, int errorNumber_ = 0)
        : outcome(outcome_), filtered(filtered_), errorNumber(errorNumber_)
    {
    }

    Outcome outcome = Outcome::Failed;
    bool filtered = false;  // when read: either table filters input
    int errorNumber = 0;    // when it could not be read: the errno that says why
};

// The legacy filter tables of the calling thread's network namespace. A table is read
// only when the kernel lists it: asking libiptc for a table that does not exist would
// make the kernel create it.
LegacyRead ReadLegacyFilter();

}  // namespace sys
