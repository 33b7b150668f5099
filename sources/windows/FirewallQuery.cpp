// SPDX-License-Identifier: GPL-2.0-or-later
#include "sources/windows/FirewallQuery.h"

#include <cstdio>

#include "platform/FirewallInterfaces.h"
#include "platform/InterfaceRef.h"
#include "platform/System.h"

namespace {

using sys::CInterfaceRef;

// Balances a successful CoInitialize, S_FALSE included.
class CApartment {
public:
    CApartment() = default;
    // The destructor calls CoUninitialize without any test. QueryFirewallState builds an apartment
    // only after CoInitialize did not fail, so each apartment balances one initialisation. Copies
    // are deleted so that no second object undoes the same one.
    ~CApartment() { sys::CoUninitialize(); }
    CApartment(const CApartment&) = delete;
    CApartment& operator=(const CApartment&) = delete;
};

// A call that claims success but hands out no interface counts as failed.
HRESULT Outcome(HRESULT hr, bool empty) { return SUCCEEDED(hr) && empty ? E_POINTER : hr; }

// The text goes through a fixed 80-character buffer, and snprintf cuts a long line short. The code
// is cast to DWORD first so that a failing HRESULT prints as eight hexadecimal digits; E_POINTER,
// for example, prints as 0x80004003.
void Report(std::ostream& messages, const char* operation, HRESULT code)
{
    char text[80];
    std::snprintf(text, sizeof(text), "%s failed: 0x%08lx\n", operation,
                  static_cast<unsigned long>(static_cast<DWORD>(code)));
    messages << text << std::flush;
}

}  // namespace

int QueryFirewallState(std::ostream& messages, HRESULT* failure)
{
    HRESULT unused = S_OK;
    // failed refers either to the caller's slot or to a local one, so every exit below can write
    // through one name however the function was called.
    HRESULT& failed = failure != nullptr ? *failure : unused;
    failed = S_OK;
    // S_FALSE, meaning COM was already initialised on this thread, does not count as FAILED. It
    // also goes on to the apartment, which balances it.
    const HRESULT initialised = sys::CoInitialize(nullptr);
    if (FAILED(initialised)) {
        failed = initialised;
        return -1;
    }
    // Declared in this order so that they go in the reverse one: the profile, the
    // policy, the manager, and COM last.
    const CApartment apartment;
    CInterfaceRef<INetFwMgr> manager;
    CInterfaceRef<INetFwPolicy> policy;
    CInterfaceRef<INetFwProfile> profile;

    void* created = nullptr;
    HRESULT hr = sys::CoCreateInstance(sys::CLSID_NetFwMgr, nullptr, CLSCTX_INPROC_SERVER, sys::IID_INetFwMgr, &created);
    // The pointer is attached before the result is tested. That lets Outcome see an empty manager
    // and turn a success that handed out nothing into E_POINTER.
    manager.Attach(static_cast<INetFwMgr*>(created));
    hr = Outcome(hr, manager.Empty());
    if (FAILED(hr)) {
        Report(messages, "CoCreateInstance", hr);
        failed = hr;
        return -1;
    }

    hr = manager->get_LocalPolicy(policy.Out());
    hr = Outcome(hr, policy.Empty());
    if (FAILED(hr)) {
        Report(messages, "get_LocalPolicy", hr);
        failed = hr;
        return -1;
    }
    hr = policy->get_CurrentProfile(profile.Out());
    hr = Outcome(hr, profile.Empty());
    if (FAILED(hr)) {
        Report(messages, "get_CurrentProfile", hr);
        failed = hr;
        return -1;
    }
    VARIANT_BOOL enabled = VARIANT_FALSE;
    // Unlike the three calls before it, a failure here is not reported on messages. It is only
    // handed back through failure.
    hr = profile->get_FirewallEnabled(&enabled);
    if (FAILED(hr)) {
        failed = hr;
        return -1;
    }
    // Any nonzero VARIANT_BOOL counts as on, not only VARIANT_TRUE.
    return enabled != VARIANT_FALSE ? 1 : 0;
}
