// SPDX-License-Identifier: GPL-2.0-or-later
// Bases for the double's objects that implement the firewall interfaces: reference
// counting, QueryInterface, and every operation failing with
// E_NOTIMPL until a derived class offers it.
#pragma once

#include "platform/FirewallInterfaces.h"

namespace sys {

// Implements IUnknown and IDispatch for one firewall interface. The derived class passes that
// interface's IID, and QueryInterface answers it, IUnknown and IDispatch with the same pointer.
template <class Interface>
class CDispatchObject : public Interface {
public:
    // Copying is deleted, since each object owns its own reference count and deletes itself.
    CDispatchObject(const CDispatchObject&) = delete;
    CDispatchObject& operator=(const CDispatchObject&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        if (object == nullptr) {
            return E_POINTER;
        }
        // Every accepted id returns the same pointer and adds a reference, which the caller must
        // Release once.
        if (SameGuid(riid, IID_IUnknown) || SameGuid(riid, IID_IDispatch) || SameGuid(riid, m_interfaceId)) {
            *object = static_cast<Interface*>(this);
            this->AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // Returns the count after the increment.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The object deletes itself when the count reaches zero. Starting at 1, a single Release
        // with no AddRef destroys it.
        const ULONG left = --m_references;
        if (left == 0) {
            delete this;
        }
        return left;
    }

    // The program never goes through automation.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override
    {
        // The count is set to 0 when a pointer is given, yet the call still reports E_NOTIMPL.
        if (count != nullptr) {
            *count = 0;
        }
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override
    {
        if (info != nullptr) {
            *info = nullptr;
        }
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }

protected:
    // A new object holds one reference, its creator's.
    explicit CDispatchObject(const IID& interfaceId) : m_interfaceId(interfaceId) {}
    // The destructor is virtual so deletion from Release reaches the derived class, and protected
    // so no outside code can delete an object directly.
    virtual ~CDispatchObject() = default;

private:
    ULONG m_references = 1;
    // Held by reference, so the IID passed in must outlive the object; the derived classes pass
    // IID_* constants.
    const IID& m_interfaceId;
};

// Every profile operation fails with E_NOTIMPL, and interface getters return null; a derived class
// overrides only what a test needs.
class CNetFwProfileObject : public CDispatchObject<INetFwProfile> {
public:
    HRESULT STDMETHODCALLTYPE get_Type(NET_FW_PROFILE_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE get_FirewallEnabled(VARIANT_BOOL* enabled) override;
    HRESULT STDMETHODCALLTYPE put_FirewallEnabled(VARIANT_BOOL enabled) override;
    HRESULT STDMETHODCALLTYPE get_ExceptionsNotAllowed(VARIANT_BOOL* notAllowed) override;
    HRESULT STDMETHODCALLTYPE put_ExceptionsNotAllowed(VARIANT_BOOL notAllowed) override;
    HRESULT STDMETHODCALLTYPE get_NotificationsDisabled(VARIANT_BOOL* disabled) override;
    HRESULT STDMETHODCALLTYPE put_NotificationsDisabled(VARIANT_BOOL disabled) override;
    HRESULT STDMETHODCALLTYPE get_UnicastResponsesToMulticastBroadcastDisabled(VARIANT_BOOL* disabled) override;
    HRESULT STDMETHODCALLTYPE put_UnicastResponsesToMulticastBroadcastDisabled(VARIANT_BOOL disabled) override;
    HRESULT STDMETHODCALLTYPE get_RemoteAdminSettings(INetFwRemoteAdminSettings** settings) override;
    HRESULT STDMETHODCALLTYPE get_IcmpSettings(INetFwIcmpSettings** settings) override;
    HRESULT STDMETHODCALLTYPE get_GloballyOpenPorts(INetFwOpenPorts** ports) override;
    HRESULT STDMETHODCALLTYPE get_Services(INetFwServices** services) override;
    HRESULT STDMETHODCALLTYPE get_AuthorizedApplications(INetFwAuthorizedApplications** applications) override;

protected:
    // The protected constructor means only a subclass can create one. It passes IID_INetFwProfile
    // so QueryInterface accepts that id.
    CNetFwProfileObject() : CDispatchObject(IID_INetFwProfile) {}
};

// Both policy getters return no profile unless overridden.
class CNetFwPolicyObject : public CDispatchObject<INetFwPolicy> {
public:
    HRESULT STDMETHODCALLTYPE get_CurrentProfile(INetFwProfile** profile) override;
    HRESULT STDMETHODCALLTYPE GetProfileByType(NET_FW_PROFILE_TYPE type, INetFwProfile** profile) override;

protected:
    // Created only through a subclass, answering IID_INetFwPolicy in QueryInterface.
    CNetFwPolicyObject() : CDispatchObject(IID_INetFwPolicy) {}
};

// Without overrides, the manager offers no local policy and answers no port or ICMP question.
class CNetFwMgrObject : public CDispatchObject<INetFwMgr> {
public:
    HRESULT STDMETHODCALLTYPE get_LocalPolicy(INetFwPolicy** policy) override;
    HRESULT STDMETHODCALLTYPE get_CurrentProfileType(NET_FW_PROFILE_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE RestoreDefaults() override;
    HRESULT STDMETHODCALLTYPE IsPortAllowed(BSTR imageFileName, NET_FW_IP_VERSION ipVersion, LONG portNumber,
                                            BSTR localAddress, NET_FW_IP_PROTOCOL ipProtocol, VARIANT* allowed,
                                            VARIANT* restricted) override;
    HRESULT STDMETHODCALLTYPE IsIcmpTypeAllowed(NET_FW_IP_VERSION ipVersion, BSTR localAddress, BYTE type,
                                                VARIANT* allowed, VARIANT* restricted) override;

protected:
    // Created only through a subclass, answering IID_INetFwMgr in QueryInterface.
    CNetFwMgrObject() : CDispatchObject(IID_INetFwMgr) {}
};

}  // namespace sys
