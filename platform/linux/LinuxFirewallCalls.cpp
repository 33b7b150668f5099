// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/linux/LinuxFirewall.h"
#include "platform/linux/LinuxSystem.h"

namespace sys {

CLinuxFirewall& CLinuxSystem::Firewall()
{
    // One firewall, reading the machine's own filters, serves every thread; only the apartment
    // depth is kept per thread.
    std::call_once(m_firewallMade, [this] { m_firewall = std::make_unique<CLinuxFirewall>(); });
    return *m_firewall;
}

HRESULT CLinuxSystem::CoInitialize(LPVOID reserved) { return Firewall().CoInitialize(reserved); }

HRESULT CLinuxSystem::CoCreateInstance(REFCLSID classId, LPUNKNOWN outer, DWORD context, REFIID riid, LPVOID* object)
{
    return Firewall().CoCreateInstance(classId, outer, context, riid, object);
}

void CLinuxSystem::CoUninitialize() { Firewall().CoUninitialize(); }

// The filter that decided the last check, nftables before any check.
FirewallName CLinuxSystem::CheckedFirewall() { return Firewall().CheckedFirewall(); }

}  // namespace sys
