// SPDX-License-Identifier: GPL-2.0-or-later
// COM: the apartment of the calling thread and the creation of objects by class id.
// The firewall interfaces that the program creates are in FirewallInterfaces.h.
#pragma once

#include <string>

#include "platform/Types.h"

#ifdef _WIN32

#include <objbase.h>

#else

// Methods of COM interfaces: a calling convention on 32-bit Windows only.
#define STDMETHODCALLTYPE

struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

using OLECHAR = wchar_t;
using LPOLESTR = OLECHAR*;
using BSTR = OLECHAR*;
using LCID = DWORD;
using DISPID = LONG;

// Parts of automation that the interfaces name but the program never looks into.
struct tagVARIANT;
using VARIANT = tagVARIANT;
struct tagDISPPARAMS;
using DISPPARAMS = tagDISPPARAMS;
struct tagEXCEPINFO;
using EXCEPINFO = tagEXCEPINFO;
struct ITypeInfo;

struct IUnknown {
    virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) = 0;
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE Release() = 0;
};
using LPUNKNOWN = IUnknown*;

struct IDispatch : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID locale,
                                                    DISPID* ids) = 0;
    virtual HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID riid, LCID locale, WORD flags, DISPPARAMS* params,
                                             VARIANT* result, EXCEPINFO* exception, UINT* argumentError) = 0;
};

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;

constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT RPC_E_CHANGED_MODE = static_cast<HRESULT>(0x80010106u);

#endif  // _WIN32

namespace sys {

inline bool SameGuid(const GUID& a, const GUID& b)
{
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) {
        return false;
    }
    for (int i = 0; i < 8; ++i) {
        if (a.Data4[i] != b.Data4[i]) {
            return false;
        }
    }
    return true;
}

inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// How the report names the firewall whose state the firewall manager gives: as a
// sentence begins with it, and after other words.
struct FirewallName {
    std::wstring atStart;
    std::wstring inSentence;
};

class CComCalls {
public:
    virtual ~CComCalls() = default;

    // Enters the calling thread into a single-threaded apartment: S_OK, or S_FALSE
    // when it was in one already; each success is balanced by CoUninitialize.
    virtual HRESULT CoInitialize(LPVOID reserved);
    virtual HRESULT CoCreateInstance(REFCLSID classId, LPUNKNOWN outer, DWORD context, REFIID riid, LPVOID* object);
    virtual void CoUninitialize();

    // The firewall that the manager's last answer came from; before any, the one it
    // would ask first. Windows Firewall unless a system checks another.
    virtual FirewallName CheckedFirewall();
};

HRESULT WINAPI CoInitialize(LPVOID reserved);
HRESULT WINAPI CoCreateInstance(REFCLSID classId, LPUNKNOWN outer, DWORD context, REFIID riid, LPVOID* object);
void WINAPI CoUninitialize();
FirewallName CheckedFirewall();

}  // namespace sys
