// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/fake/FakeFirewall.h"

#include "platform/fake/FirewallObjects.h"

namespace sys {

namespace {

// Each object tells the fake of its birth, its calls and every release.
template <class Base>
class CFakeObject : public Base {
public:
    // Counting in the constructor and destructor keeps LiveObjects equal to fake objects built
    // minus objects destroyed. releaseName is the text each Release of this object adds to Calls.
    CFakeObject(CFakeFirewall& firewall, const char* releaseName) : m_firewall(firewall), m_releaseName(releaseName)
    {
        m_firewall.ObjectMade();
    }
    ~CFakeObject() override { m_firewall.ObjectGone(); }

    // Every Release is recorded, including ones that leave references behind, so Calls shows one
    // entry per call. The record comes before Base::Release because that call may end the object.
    ULONG STDMETHODCALLTYPE Release() override
    {
        m_firewall.Record(m_releaseName);
        return Base::Release();
    }

protected:
    CFakeFirewall& m_firewall;

private:
    const char* m_releaseName;
};

class CFakeProfile : public CFakeObject<CNetFwProfileObject> {
public:
    explicit CFakeProfile(CFakeFirewall& firewall) : CFakeObject(firewall, "INetFwProfile::Release") {}

    // No outcome is scripted here: with a valid pointer it always reports the standard profile.
    HRESULT STDMETHODCALLTYPE get_Type(NET_FW_PROFILE_TYPE* type) override
    {
        m_firewall.Record("INetFwProfile::get_Type");
        if (type == nullptr) {
            return E_POINTER;
        }
        *type = NET_FW_PROFILE_STANDARD;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_FirewallEnabled(VARIANT_BOOL* enabled) override
    {
        m_firewall.Record("INetFwProfile::get_FirewallEnabled");
        if (enabled == nullptr) {
            return E_POINTER;
        }
        // The scripted result is returned as it is. The flag is written only on success, so a
        // failing call leaves the caller's variable untouched.
        const HRESULT result = m_firewall.FirewallEnabledResult();
        if (SUCCEEDED(result)) {
            *enabled = m_firewall.EnabledValue();
        }
        return result;
    }
};

class CFakePolicy : public CFakeObject<CNetFwPolicyObject> {
public:
    explicit CFakePolicy(CFakeFirewall& firewall) : CFakeObject(firewall, "INetFwPolicy::Release") {}

    HRESULT STDMETHODCALLTYPE get_CurrentProfile(INetFwProfile** profile) override
    {
        m_firewall.Record("INetFwPolicy::get_CurrentProfile");
        if (profile == nullptr) {
            return E_POINTER;
        }
        *profile = nullptr;
        // The out pointer was cleared first, so a scripted failure hands back null. Each success
        // builds a new profile that reports to the same fake.
        const HRESULT result = m_firewall.CurrentProfileResult();
        if (SUCCEEDED(result)) {
            *profile = new CFakeProfile(m_firewall);
        }
        return result;
    }
};

class CFakeManager : public CFakeObject<CNetFwMgrObject> {
public:
    explicit CFakeManager(CFakeFirewall& firewall) : CFakeObject(firewall, "INetFwMgr::Release") {}

    HRESULT STDMETHODCALLTYPE get_LocalPolicy(INetFwPolicy** policy) override
    {
        m_firewall.Record("INetFwMgr::get_LocalPolicy");
        if (policy == nullptr) {
            return E_POINTER;
        }
        *policy = nullptr;
        const HRESULT result = m_firewall.LocalPolicyResult();
        if (SUCCEEDED(result)) {
            *policy = new CFakePolicy(m_firewall);
        }
        return result;
    }
};

}  // namespace

CFakeFirewall::CFakeFirewall() = default;

CFakeFirewall::~CFakeFirewall() = default;

HRESULT CFakeFirewall::CoInitialize(LPVOID reserved)
{
    Record("CoInitialize");
    // A scripted failure wins over the argument check and leaves the depth unchanged. Each
    // successful call nests one level: three calls return S_OK, S_FALSE, S_FALSE and leave a depth
    // of 3, which takes three CoUninitialize calls to undo.
    if (FAILED(m_initializeError)) {
        return m_initializeError;
    }
    if (reserved != nullptr) {
        return E_INVALIDARG;
    }
    return m_apartmentDepth++ == 0 ? S_OK : S_FALSE;
}

HRESULT CFakeFirewall::CoCreateInstance(REFCLSID classId, LPUNKNOWN outer, DWORD context, REFIID riid, LPVOID* object)
{
    Record("CoCreateInstance");
    if (object == nullptr) {
        return E_POINTER;
    }
    *object = nullptr;
    // Checks run in this order, so with no apartment even a wrong class reports
    // CO_E_NOTINITIALIZED. Only CLSID_NetFwMgr asked for in-process is served, and the scripted
    // create result is checked last.
    if (m_apartmentDepth == 0) {
        return CO_E_NOTINITIALIZED;
    }
    if (!SameGuid(classId, CLSID_NetFwMgr) || (context & CLSCTX_INPROC_SERVER) == 0) {
        return REGDB_E_CLASSNOTREG;
    }
    if (outer != nullptr) {
        return CLASS_E_NOAGGREGATION;
    }
    if (FAILED(m_create)) {
        return m_create;
    }
    auto* manager = new CFakeManager(*this);
    const HRESULT result = manager->QueryInterface(riid, object);
    // The creator's own reference goes; the caller keeps the one QueryInterface gave.
    manager->CNetFwMgrObject::Release();
    return result;
}

void CFakeFirewall::CoUninitialize()
{
    Record("CoUninitialize");
    // An extra call never drives the depth below zero; it is counted as unbalanced instead.
    if (m_apartmentDepth == 0) {
        ++m_unbalanced;
        return;
    }
    --m_apartmentDepth;
}

}  // namespace sys
