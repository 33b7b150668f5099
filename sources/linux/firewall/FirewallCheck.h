// SPDX-License-Identifier: GPL-2.0-or-later
// The firewall verdict on Linux: the packet filter guards incoming traffic when an
// input-hook filter chain drops or rejects, in nftables's ruleset (rules made through
// iptables-nft, ufw or firewalld included) or in the legacy iptables filter table,
// where one exists (rules made by iptables-legacy, which nftables does not show).
//
// nftables is asked first; the legacy table only when nftables does not say "on". The
// verdict names the filter whose answer decided: "Firewall (nftables)" /
// "firewall (nftables)", or "Firewall (iptables-legacy)" / "firewall
// (iptables-legacy)". Either filter filtering makes it On; both read and neither
// filtering, Off (named nftables). A filter that cannot be read makes it Error unless
// the other one filters; the legacy table's failure is the one told only when nftables
// was read and does not filter.
//
// An Error verdict carries, in Linux's terms, what failed and what would help
// (reason, e.g. "cannot read the nftables ruleset: Operation not permitted (reading it
// needs root or CAP_NET_ADMIN)") and the errno (errorNumber; 0 when only the library's
// message tells why). The same text is the one line for the user.
#pragma once

#include <functional>
#include <string>

#include "snapshot/FirewallVerdict.h"
#include "sources/linux/firewall/LegacyFilter.h"
#include "sources/linux/firewall/NftRuleset.h"

namespace sys {

// The verdict from what the readers give; message gets the line for the user (without
// a line end) when the verdict is Error, and is emptied otherwise.
FirewallVerdict CheckFirewall(const std::function<RulesetRead()>& nftables,
                              const std::function<LegacyRead()>& legacyFilter, std::string& message);

}  // namespace sys
