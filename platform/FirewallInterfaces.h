// SPDX-License-Identifier: GPL-2.0-or-later
// The Windows Firewall management interfaces: the manager, its local policy and the
// policy's profiles. Elsewhere than on Windows they are declared here with every
// operation in its published place, so that calls through the tables of operations
// reach the same entries.
#pragma once

#include "platform/ComCalls.h"

#ifdef _WIN32

#include <netfw.h>

#else

// NET_FW_PROFILE_TYPE_MAX equals the number of profile kinds before it, so it serves as a bound,
// not as a profile to ask for.
enum NET_FW_PROFILE_TYPE {
    NET_FW_PROFILE_DOMAIN = 0,
    NET_FW_PROFILE_STANDARD = 1,
    NET_FW_PROFILE_CURRENT = 2,
    NET_FW_PROFILE_TYPE_MAX = 3
};

enum NET_FW_IP_VERSION { NET_FW_IP_VERSION_V4 = 0, NET_FW_IP_VERSION_V6 = 1, NET_FW_IP_VERSION_ANY = 2 };

// TCP and UDP carry their IP protocol numbers; ANY is 256, outside the one-byte protocol range, so
// it cannot be confused with a real protocol.
enum NET_FW_IP_PROTOCOL { NET_FW_IP_PROTOCOL_TCP = 6, NET_FW_IP_PROTOCOL_UDP = 17, NET_FW_IP_PROTOCOL_ANY = 256 };

// Collections and settings that the program never asks for.
struct INetFwRemoteAdminSettings;
// These are declared and never defined, so the getters below can name pointers to them, but no
// code here can call through such a pointer.
struct INetFwIcmpSettings;
struct INetFwOpenPorts;
struct INetFwServices;
struct INetFwAuthorizedApplications;

// The order of declarations is the order of the table of operations, so inserting, removing or
// reordering any line shifts every later entry and makes calls land on the wrong operation.
struct INetFwProfile : public IDispatch {
    // Getters take an out pointer and return only an HRESULT; setters take the value itself. For
    // each property, get_ comes before put_.
    virtual HRESULT STDMETHODCALLTYPE get_Type(NET_FW_PROFILE_TYPE* type) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_FirewallEnabled(VARIANT_BOOL* enabled) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_FirewallEnabled(VARIANT_BOOL enabled) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ExceptionsNotAllowed(VARIANT_BOOL* notAllowed) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_ExceptionsNotAllowed(VARIANT_BOOL notAllowed) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_NotificationsDisabled(VARIANT_BOOL* disabled) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_NotificationsDisabled(VARIANT_BOOL disabled) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_UnicastResponsesToMulticastBroadcastDisabled(VARIANT_BOOL* disabled) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_UnicastResponsesToMulticastBroadcastDisabled(VARIANT_BOOL disabled) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_RemoteAdminSettings(INetFwRemoteAdminSettings** settings) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IcmpSettings(INetFwIcmpSettings** settings) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_GloballyOpenPorts(INetFwOpenPorts** ports) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Services(INetFwServices** services) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_AuthorizedApplications(INetFwAuthorizedApplications** applications) = 0;
};

// The policy adds only two operations after those of IDispatch, and get_CurrentProfile comes
// first; swapping them would swap which operation a call reaches.
struct INetFwPolicy : public IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_CurrentProfile(INetFwProfile** profile) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetProfileByType(NET_FW_PROFILE_TYPE type, INetFwProfile** profile) = 0;
};

// The manager's first operation of its own, get_LocalPolicy, is the way to the policy and from
// there to its profiles.
struct INetFwMgr : public IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_LocalPolicy(INetFwPolicy** policy) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CurrentProfileType(NET_FW_PROFILE_TYPE* type) = 0;
    virtual HRESULT STDMETHODCALLTYPE RestoreDefaults() = 0;
    // The answers come back in VARIANT out parameters, and VARIANT is only declared, never
    // defined, outside Windows, so code here can pass such pointers along but cannot fill or read
    // them.
    virtual HRESULT STDMETHODCALLTYPE IsPortAllowed(BSTR imageFileName, NET_FW_IP_VERSION ipVersion, LONG portNumber,
                                                    BSTR localAddress, NET_FW_IP_PROTOCOL ipProtocol, VARIANT* allowed,
                                                    VARIANT* restricted) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsIcmpTypeAllowed(NET_FW_IP_VERSION ipVersion, BSTR localAddress, BYTE type,
                                                        VARIANT* allowed, VARIANT* restricted) = 0;
};

#endif  // _WIN32

namespace sys {

// The firewall manager class and the interfaces the program asks for.
inline constexpr CLSID CLSID_NetFwMgr = {0x304CE942, 0x6E39, 0x40D8, {0x94, 0x3A, 0xB9, 0x13, 0xC4, 0x0C, 0x9C, 0xD4}};
// Each interface id must match the interface type that the returned pointer is then used as.
inline constexpr IID IID_INetFwMgr = {0xF7898AF5, 0xCAC4, 0x4632, {0xA2, 0xEC, 0xDA, 0x06, 0xE5, 0x11, 0x1A, 0xF2}};
inline constexpr IID IID_INetFwPolicy = {0xD46D2478, 0x9AC9, 0x4008, {0x9D, 0xC7, 0x55, 0x63, 0xCE, 0x55, 0x36, 0xCC}};
inline constexpr IID IID_INetFwProfile = {0x174A0DDA, 0xE9F9, 0x449D, {0x99, 0x3B, 0x21, 0xAB, 0x66, 0x7C, 0xA4, 0x56}};

}  // namespace sys
