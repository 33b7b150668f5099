// SPDX-License-Identifier: GPL-2.0-or-later
// The fake's COM and firewall: a per-thread apartment count, and a firewall manager
// whose every step answers as the test scripts it. Each call and each release is
// recorded in order, and the objects still alive are counted.
#pragma once

#include <string>
#include <vector>

#include "platform/FirewallInterfaces.h"

namespace sys {

class CFakeFirewall {
public:
    CFakeFirewall();
    ~CFakeFirewall();
    CFakeFirewall(const CFakeFirewall&) = delete;
    CFakeFirewall& operator=(const CFakeFirewall&) = delete;

    // The outcome of each step; S_OK unless set.
    void FailInitialize(HRESULT code) { m_initializeError = code; }
    void SetCreateResult(HRESULT code) { m_create = code; }
    void SetLocalPolicyResult(HRESULT code) { m_localPolicy = code; }
    void SetCurrentProfileResult(HRESULT code) { m_currentProfile = code; }
    void SetFirewallEnabledResult(HRESULT code) { m_firewallEnabled = code; }
    // The value get_FirewallEnabled hands out; VARIANT_TRUE unless set.
    void SetEnabledValue(VARIANT_BOOL value) { m_enabledValue = value; }

    // "CoInitialize", "CoCreateInstance", "INetFwMgr::get_LocalPolicy",
    // "INetFwPolicy::get_CurrentProfile", "INetFwProfile::get_FirewallEnabled",
    // "INetFwProfile::Release", "INetFwPolicy::Release", "INetFwMgr::Release",
    // "CoUninitialize", in the order they came.
    const std::vector<std::string>& Calls() const { return m_calls; }
    // Apartment entries not yet balanced by CoUninitialize.
    int ApartmentDepth() const { return m_apartmentDepth; }
    // CoUninitialize calls with no entry left to balance.
    int UnbalancedUninitializes() const { return m_unbalanced; }
    // Firewall objects not released to their end.
    int LiveObjects() const { return m_liveObjects; }

    HRESULT CoInitialize(LPVOID reserved);
    HRESULT CoCreateInstance(REFCLSID classId, LPUNKNOWN outer, DWORD context, REFIID riid, LPVOID* object);
    void CoUninitialize();

    // For the fake's objects.
    void Record(const char* call) { m_calls.emplace_back(call); }
    void ObjectMade() { ++m_liveObjects; }
    void ObjectGone() { --m_liveObjects; }
    HRESULT LocalPolicyResult() const { return m_localPolicy; }
    HRESULT CurrentProfileResult() const { return m_currentProfile; }
    HRESULT FirewallEnabledResult() const { return m_firewallEnabled; }
    VARIANT_BOOL EnabledValue() const { return m_enabledValue; }

private:
    HRESULT m_initializeError = S_OK;
    HRESULT m_create = S_OK;
    HRESULT m_localPolicy = S_OK;
    HRESULT m_currentProfile = S_OK;
    HRESULT m_firewallEnabled = S_OK;
    VARIANT_BOOL m_enabledValue = VARIANT_TRUE;
    std::vector<std::string> m_calls;
    int m_apartmentDepth = 0;
    int m_unbalanced = 0;
    int m_liveObjects = 0;
};

}  // namespace sys
