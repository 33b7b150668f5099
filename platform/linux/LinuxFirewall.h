// COM and the firewall manager on Linux. The apartment is a count per thread; the
// one class there is, the firewall manager, answers from the host's packet filter:
// its profile is enabled when nftables filters incoming traffic.
#pragma once

#include <functional>
#include <string>

#include "platform/FirewallInterfaces.h"

namespace sys {

// The ruleset as read, or why it could not be read.
struct RulesetRead {
    enum class Outcome { Read, AccessDenied, Failed };
    Outcome outcome = Outcome::Failed;
    std::string json;
};

// The current network namespace's ruleset through libnftables, in JSON.
RulesetRead ReadNftRuleset();

class CLinuxFirewall {
public:
    using RulesetReader = std::function<RulesetRead()>;

    CLinuxFirewall();
    explicit CLinuxFirewall(RulesetReader reader);

    HRESULT CoInitialize(LPVOID reserved);
    HRESULT CoCreateInstance(REFCLSID classId, LPUNKNOWN outer, DWORD context, REFIID riid, LPVOID* object);
    void CoUninitialize();

private:
    RulesetReader m_reader;
};

}  // namespace sys
