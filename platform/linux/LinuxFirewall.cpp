// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/linux/LinuxFirewall.h"

#include <memory>
#include <optional>
#include <string_view>

#include "platform/FirewallObjects.h"
#include "sources/linux/firewall/FirewallRuleset.h"
#include "sources/linux/firewall/LegacyFilter.h"

namespace sys {

namespace {

// COM's apartment belongs to the thread.
thread_local int t_apartmentDepth = 0;

// Reports the state its policy was made with and does not read the filters again, so a profile
// stays as it was when get_LocalPolicy ran.
class CProfile : public CNetFwProfileObject {
public:
    explicit CProfile(bool enabled) : m_enabled(enabled) {}

    HRESULT STDMETHODCALLTYPE get_Type(NET_FW_PROFILE_TYPE* type) override
    {
        if (type == nullptr) {
            return E_POINTER;
        }
        *type = NET_FW_PROFILE_STANDARD;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_FirewallEnabled(VARIANT_BOOL* enabled) override
    {
        if (enabled == nullptr) {
            return E_POINTER;
        }
        *enabled = m_enabled ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }

private:
    bool m_enabled;
};

// One packet filter serves every profile.
class CPolicy : public CNetFwPolicyObject {
public:
    explicit CPolicy(bool enabled) : m_enabled(enabled) {}

    HRESULT STDMETHODCALLTYPE get_CurrentProfile(INetFwProfile** profile) override
    {
        if (profile == nullptr) {
            return E_POINTER;
        }
        *profile = new CProfile(m_enabled);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetProfileByType(NET_FW_PROFILE_TYPE type, INetFwProfile** profile) override
    {
        if (profile == nullptr) {
            return E_POINTER;
        }
        *profile = nullptr;
        // Accepted types run from NET_FW_PROFILE_DOMAIN up to, but not including,
        // NET_FW_PROFILE_TYPE_MAX, and each gets the same answer.
        if (type < NET_FW_PROFILE_DOMAIN || type >= NET_FW_PROFILE_TYPE_MAX) {
            return E_INVALIDARG;
        }
        *profile = new CProfile(m_enabled);
        return S_OK;
    }

private:
    bool m_enabled;
};

class CManager : public CNetFwMgrObject {
public:
    // The manager is the firewall's for the length of one query; the system that owns
    // the firewall outlives every object it hands out.
    explicit CManager(CLinuxFirewall& firewall) : m_firewall(firewall) {}

    // The filters are read here, so that a caller without the right to read them
    // learns so at its first question.
    HRESULT STDMETHODCALLTYPE get_LocalPolicy(INetFwPolicy** policy) override
    {
        if (policy == nullptr) {
            return E_POINTER;
        }
        *policy = nullptr;
        // Each call reads the filters anew and also updates the name CheckedFirewall reports; the
        // policy it returns keeps this one verdict.
        const CLinuxFirewall::Verdict verdict = m_firewall.Check();
        if (FAILED(verdict.result)) {
            // On a denied or failed read the HRESULT goes back as it is, with *policy left null.
            return verdict.result;
        }
        *policy = new CPolicy(verdict.enabled);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_CurrentProfileType(NET_FW_PROFILE_TYPE* type) override
    {
        if (type == nullptr) {
            return E_POINTER;
        }
        *type = NET_FW_PROFILE_STANDARD;
        return S_OK;
    }

private:
    CLinuxFirewall& m_firewall;
};

}  // namespace

// Reads the machine's own nftables ruleset and legacy filter table.
CLinuxFirewall::CLinuxFirewall() : m_reader(ReadNftRuleset), m_legacyReader(ReadLegacyFilter) {}

CLinuxFirewall::CLinuxFirewall(RulesetReader reader)
    : CLinuxFirewall(std::move(reader), [] { return LegacyRead{LegacyRead::Outcome::Absent, false}; })
{
}

CLinuxFirewall::CLinuxFirewall(RulesetReader reader, LegacyReader legacyReader)
    : m_reader(std::move(reader)), m_legacyReader(std::move(legacyReader))
{
}

CLinuxFirewall::Verdict CLinuxFirewall::Check()
{
    // Stays E_FAIL and off when the reader reports neither Read nor AccessDenied, or when
    // InputIsFiltered cannot tell from the JSON.
    Verdict nftables;
    const RulesetRead read = m_reader();
    if (read.outcome == RulesetRead::Outcome::AccessDenied) {
        nftables.result = E_ACCESSDENIED;
    } else if (read.outcome == RulesetRead::Outcome::Read) {
        if (const std::optional<bool> filtered = InputIsFiltered(read.json)) {
            nftables.result = S_OK;
            nftables.enabled = *filtered;
        }
    }

    Verdict verdict = nftables;
    // The legacy table is read only when nftables did not both succeed and report filtering, so a
    // filtering nftables answers without a second read.
    if (!(SUCCEEDED(nftables.result) && nftables.enabled)) {
        Verdict legacy;
        legacy.checked = Filter::IptablesLegacy;
        const LegacyRead legacyRead = m_legacyReader();
        switch (legacyRead.outcome) {
        case LegacyRead::Outcome::Absent:
            break;
        case LegacyRead::Outcome::Read:
            legacy.result = S_OK;
            legacy.enabled = legacyRead.filtered;
            break;
        case LegacyRead::Outcome::AccessDenied:
            legacy.result = E_ACCESSDENIED;
            break;
        case LegacyRead::Outcome::Failed:
            legacy.result = E_FAIL;
            break;
        }
        // Absent means there is no legacy table; then the nftables verdict stands, error included.
        const bool legacyTold = legacyRead.outcome != LegacyRead::Outcome::Absent;
        // Whichever filters makes the state on; an error of the one is told only when
        // the other does not filter.
        if (legacyTold && SUCCEEDED(legacy.result) && legacy.enabled) {
            verdict = legacy;
        } else if (legacyTold && FAILED(legacy.result) && SUCCEEDED(nftables.result)) {
            // For example, nftables read and off with legacy E_ACCESSDENIED gives E_ACCESSDENIED,
            // but nftables E_FAIL with legacy E_ACCESSDENIED keeps E_FAIL, and nftables failing
            // with legacy read and off also keeps the nftables error.
            verdict = legacy;
        }
    }
    // The lock covers only m_lastChecked; the reads above run without it, so of two checks at
    // once, the one that finishes last sets the name.
    std::lock_guard lock(m_mutex);
    m_lastChecked = verdict.checked;
    return verdict;
}

FirewallName CLinuxFirewall::CheckedFirewall()
{
    std::lock_guard lock(m_mutex);
    // Locked because a Check on another thread may be writing the same field.
    if (m_lastChecked == Filter::IptablesLegacy) {
        return {L"Firewall (iptables-legacy)", L"firewall (iptables-legacy)"};
    }
    return {L"Firewall (nftables)", L"firewall (nftables)"};
}

HRESULT CLinuxFirewall::CoInitialize(LPVOID reserved)
{
    if (reserved != nullptr) {
        return E_INVALIDARG;
    }
    // The post-increment counts nested calls on this thread: only the first returns S_OK, later
    // ones S_FALSE.
    return t_apartmentDepth++ == 0 ? S_OK : S_FALSE;
}

HRESULT CLinuxFirewall::CoCreateInstance(REFCLSID classId, LPUNKNOWN outer, DWORD context, REFIID riid,
                                         LPVOID* object)
{
    if (object == nullptr) {
        return E_POINTER;
    }
    *object = nullptr;
    // A thread that has not called CoInitialize, or has undone all its calls, cannot create
    // objects.
    if (t_apartmentDepth == 0) {
        return CO_E_NOTINITIALIZED;
    }
    // Only the firewall manager class is known, and only as an in-process server.
    if (!SameGuid(classId, CLSID_NetFwMgr) || (context & CLSCTX_INPROC_SERVER) == 0) {
        return REGDB_E_CLASSNOTREG;
    }
    if (outer != nullptr) {
        return CLASS_E_NOAGGREGATION;
    }
    // The manager refers back to this firewall, so each policy it hands out comes from a fresh
    // Check here.
    auto* manager = new CManager(*this);
    const HRESULT result = manager->QueryInterface(riid, object);
    manager->Release();  // the caller holds the reference QueryInterface gave, if any
    return result;
}

void CLinuxFirewall::CoUninitialize()
{
    // Counts down to zero and no further, so an extra call does nothing.
    if (t_apartmentDepth > 0) {
        --t_apartmentDepth;
    }
}

}  // namespace sys
