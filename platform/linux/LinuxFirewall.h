// SPDX-License-Identifier: GPL-2.0-or-later
// COM and the firewall manager on Linux. The apartment is a count per thread; the
// one class there is, the firewall manager, answers from the host's packet filter:
// its profile is enabled when nftables, or the legacy iptables filter table where one
// exists, filters incoming traffic.
#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "platform/FirewallInterfaces.h"
#include "sources/linux/firewall/LegacyFilter.h"
#include "sources/linux/firewall/NftRuleset.h"

namespace sys {

class CLinuxFirewall {
public:
    using RulesetReader = std::function<RulesetRead()>;
    using LegacyReader = std::function<LegacyRead()>;

    // The filters that a verdict can come from.
    enum class Filter { Nftables, IptablesLegacy };

    // What one look at the packet filter found.
    struct Verdict {
        HRESULT result = E_FAIL;  // S_OK, or why the state is unknown
        bool enabled = false;
        Filter checked = Filter::Nftables;  // the filter whose answer decided
    };

    // Reads the machine's own filters.
    CLinuxFirewall();
    // nftables as reader gives it, and no legacy table.
    explicit CLinuxFirewall(RulesetReader reader);
    CLinuxFirewall(RulesetReader reader, LegacyReader legacyReader);

    HRESULT CoInitialize(LPVOID reserved);
    HRESULT CoCreateInstance(REFCLSID classId, LPUNKNOWN outer, DWORD context, REFIID riid, LPVOID* object);
    void CoUninitialize();

    // Looks at the filters: on when either filters input (nftables first, the legacy
    // table only when nftables does not), off when both are read and neither does.
    // Remembers which filter decided, for the report's name of the firewall.
    Verdict Check();

    // The report's name of the filter that decided the last check; nftables before any.
    FirewallName CheckedFirewall();

private:
    RulesetReader m_reader;
    LegacyReader m_legacyReader;
    std::mutex m_mutex;
    Filter m_lastChecked = Filter::Nftables;
};

}  // namespace sys
