// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/fake/FirewallObjects.h"

namespace sys {

namespace {

// Clears the out pointer when one is given, so a caller never holds a stale interface, and returns
// E_NOTIMPL. A null out pointer is tolerated.
template <class T>
HRESULT NotOffered(T** out)
{
    if (out != nullptr) {
        *out = nullptr;
    }
    return E_NOTIMPL;
}

}  // namespace

// The scalar getters and setters return E_NOTIMPL without touching their arguments, so a getter's
// output keeps whatever the caller put there.
HRESULT CNetFwProfileObject::get_Type(NET_FW_PROFILE_TYPE*) { return E_NOTIMPL; }
HRESULT CNetFwProfileObject::get_FirewallEnabled(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT CNetFwProfileObject::put_FirewallEnabled(VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT CNetFwProfileObject::get_ExceptionsNotAllowed(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT CNetFwProfileObject::put_ExceptionsNotAllowed(VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT CNetFwProfileObject::get_NotificationsDisabled(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT CNetFwProfileObject::put_NotificationsDisabled(VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT CNetFwProfileObject::get_UnicastResponsesToMulticastBroadcastDisabled(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT CNetFwProfileObject::put_UnicastResponsesToMulticastBroadcastDisabled(VARIANT_BOOL) { return E_NOTIMPL; }
// The interface getters go through NotOffered, so their out pointer is null on return.
HRESULT CNetFwProfileObject::get_RemoteAdminSettings(INetFwRemoteAdminSettings** settings)
{
    return NotOffered(settings);
}
HRESULT CNetFwProfileObject::get_IcmpSettings(INetFwIcmpSettings** settings) { return NotOffered(settings); }
HRESULT CNetFwProfileObject::get_GloballyOpenPorts(INetFwOpenPorts** ports) { return NotOffered(ports); }
HRESULT CNetFwProfileObject::get_Services(INetFwServices** services) { return NotOffered(services); }
HRESULT CNetFwProfileObject::get_AuthorizedApplications(INetFwAuthorizedApplications** applications)
{
    return NotOffered(applications);
}

// Neither getter hands out a profile unless a derived class overrides it.
HRESULT CNetFwPolicyObject::get_CurrentProfile(INetFwProfile** profile) { return NotOffered(profile); }
HRESULT CNetFwPolicyObject::GetProfileByType(NET_FW_PROFILE_TYPE, INetFwProfile** profile)
{
    return NotOffered(profile);
}

HRESULT CNetFwMgrObject::get_LocalPolicy(INetFwPolicy** policy) { return NotOffered(policy); }
HRESULT CNetFwMgrObject::get_CurrentProfileType(NET_FW_PROFILE_TYPE*) { return E_NOTIMPL; }
HRESULT CNetFwMgrObject::RestoreDefaults() { return E_NOTIMPL; }
// allowed and restricted are never written, so the caller's VARIANTs stay as they were.
HRESULT CNetFwMgrObject::IsPortAllowed(BSTR, NET_FW_IP_VERSION, LONG, BSTR, NET_FW_IP_PROTOCOL, VARIANT*, VARIANT*)
{
    return E_NOTIMPL;
}
HRESULT CNetFwMgrObject::IsIcmpTypeAllowed(NET_FW_IP_VERSION, BSTR, BYTE, VARIANT*, VARIANT*) { return E_NOTIMPL; }

}  // namespace sys
