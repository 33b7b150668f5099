// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/linux/LinuxFirewall.h"

#include <linux/capability.h>
#include <nftables/libnftables.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string_view>

#include "platform/FirewallObjects.h"
#include "platform/linux/FirewallRuleset.h"
#include "platform/linux/LegacyFilter.h"
#include "platform/linux/SharedLibrary.h"

namespace sys {

namespace {

// COM's apartment belongs to the thread.
thread_local int t_apartmentDepth = 0;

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
        const CLinuxFirewall::Verdict verdict = m_firewall.Check();
        if (FAILED(verdict.result)) {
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

// Whether the calling thread may read the packet filter's tables. The library would
// tell too, but it also writes its own complaint to standard error.
bool MayAdministerNetwork()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &header, data) != 0) {
        return true;  // unknown: let the library find out
    }
    return (data[CAP_NET_ADMIN / 32].effective & (1u << (CAP_NET_ADMIN % 32))) != 0;
}

// libnftables is opened at the first check of the firewall.
#define NFTABLES_CALLS(X)                                                                          \
    X(nft_ctx_new) X(nft_ctx_free) X(nft_ctx_output_set_flags) X(nft_ctx_buffer_output) X(nft_ctx_buffer_error) \
    X(nft_run_cmd_from_buffer) X(nft_ctx_get_output_buffer) X(nft_ctx_get_error_buffer)
KESTROVE_LIBRARY_CALLS(NftablesCalls, Nftables, KESTROVE_SONAME_NFTABLES, NFTABLES_CALLS)

struct ContextFree {
    void operator()(nft_ctx* context) const { Nftables()->nft_ctx_free(context); }
};

}  // namespace

RulesetRead ReadNftRuleset()
{
    RulesetRead read;
    if (!MayAdministerNetwork()) {
        read.outcome = RulesetRead::Outcome::AccessDenied;
        return read;
    }
    const NftablesCalls* const nft = Nftables();
    if (nft == nullptr) {
        return read;  // failed: the ruleset cannot be read without the library
    }
    const std::unique_ptr<nft_ctx, ContextFree> context(nft->nft_ctx_new(NFT_CTX_DEFAULT));
    if (!context) {
        return read;
    }
    nft->nft_ctx_output_set_flags(context.get(), NFT_CTX_OUTPUT_JSON);
    if (nft->nft_ctx_buffer_output(context.get()) != 0 || nft->nft_ctx_buffer_error(context.get()) != 0) {
        return read;
    }
    const int result = nft->nft_run_cmd_from_buffer(context.get(), "list ruleset");
    const char* output = nft->nft_ctx_get_output_buffer(context.get());
    const char* error = nft->nft_ctx_get_error_buffer(context.get());
    if (result == 0 && output != nullptr) {
        read.outcome = RulesetRead::Outcome::Read;
        read.json = output;
        return read;
    }
    // The netlink refusal reaches us only as the library's message.
    const std::string_view message = error != nullptr ? error : "";
    if (message.find("Operation not permitted") != std::string_view::npos ||
        message.find("Permission denied") != std::string_view::npos) {
        read.outcome = RulesetRead::Outcome::AccessDenied;
    }
    return read;
}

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
        const bool legacyTold = legacyRead.outcome != LegacyRead::Outcome::Absent;
        // Whichever filters makes the state on; an error of the one is told only when
        // the other does not filter.
        if (legacyTold && SUCCEEDED(legacy.result) && legacy.enabled) {
            verdict = legacy;
        } else if (legacyTold && FAILED(legacy.result) && SUCCEEDED(nftables.result)) {
            verdict = legacy;
        }
    }
    std::lock_guard lock(m_mutex);
    m_lastChecked = verdict.checked;
    return verdict;
}

FirewallName CLinuxFirewall::CheckedFirewall()
{
    std::lock_guard lock(m_mutex);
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
    return t_apartmentDepth++ == 0 ? S_OK : S_FALSE;
}

HRESULT CLinuxFirewall::CoCreateInstance(REFCLSID classId, LPUNKNOWN outer, DWORD context, REFIID riid,
                                         LPVOID* object)
{
    if (object == nullptr) {
        return E_POINTER;
    }
    *object = nullptr;
    if (t_apartmentDepth == 0) {
        return CO_E_NOTINITIALIZED;
    }
    if (!SameGuid(classId, CLSID_NetFwMgr) || (context & CLSCTX_INPROC_SERVER) == 0) {
        return REGDB_E_CLASSNOTREG;
    }
    if (outer != nullptr) {
        return CLASS_E_NOAGGREGATION;
    }
    auto* manager = new CManager(*this);
    const HRESULT result = manager->QueryInterface(riid, object);
    manager->Release();  // the caller holds the reference QueryInterface gave, if any
    return result;
}

void CLinuxFirewall::CoUninitialize()
{
    if (t_apartmentDepth > 0) {
        --t_apartmentDepth;
    }
}

}  // namespace sys
