// SPDX-License-Identifier: GPL-2.0-or-later
// Whether the host's packet filter guards incoming traffic, judged from its ruleset
// as nftables lists it in JSON (rules made through iptables-nft, ufw or firewalld
// included). Text in, verdict out; no I/O.
#pragma once

#include <optional>
#include <string_view>

namespace sys {

// True when an ip, ip6 or inet base chain of type filter on the input hook has a drop
// policy, or when it or a chain it jumps or goes to holds a rule with a drop or reject
// verdict; false otherwise; nothing when the text is not such a listing.
std::optional<bool> InputIsFiltered(std::string_view rulesetJson);

}  // namespace sys
