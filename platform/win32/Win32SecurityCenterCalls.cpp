// SPDX-License-Identifier: GPL-2.0-or-later
// The Security Center section of CWin32System: the products registered with it, from
// WMI's root\SecurityCenter2 through COM. Windows servers have no such namespace, and
// neither may Wine: that is no error, just no products.
#include <wbemidl.h>

#include "platform/InterfaceRef.h"
#include "platform/win32/ComApartment.h"
#include "platform/win32/ComString.h"
#include "platform/win32/ComVariant.h"
#include "platform/win32/SecurityProductValues.h"
#include "platform/win32/Win32System.h"

namespace sys {

namespace {

const wchar_t* QueryOf(SecurityProductKind kind)
{
    switch (kind) {
    case SecurityProductKind::Antivirus:
        return L"SELECT * FROM AntiVirusProduct";
    case SecurityProductKind::Antispyware:
        return L"SELECT * FROM AntiSpywareProduct";
    case SecurityProductKind::Firewall:
        return L"SELECT * FROM FirewallProduct";
    }
    return nullptr;
}

// How long one object may take to come; the service answers in milliseconds, and a
// hung one must not hold the report.
constexpr long kNextTimeoutMs = 10000;

bool CollectProducts(IEnumWbemClassObject& results, std::vector<SecurityProduct>& products)
{
    for (;;) {
        CInterfaceRef<IWbemClassObject> object;
        ULONG returned = 0;
        const HRESULT hr = results.Next(kNextTimeoutMs, 1, object.Out(), &returned);
        if (FAILED(hr) || hr == WBEM_S_TIMEDOUT) {
            return false;
        }
        if (returned == 0 || object.Empty()) {
            return true;  // WBEM_S_FALSE: no more objects
        }
        CComVariant name;
        CComVariant state;
        CComVariant path;
        // A property the object lacks leaves its VARIANT empty, which the values refuse.
        object->Get(L"displayName", 0, name.Out(), nullptr, nullptr);
        object->Get(L"productState", 0, state.Out(), nullptr, nullptr);
        object->Get(L"pathToSignedProductExe", 0, path.Out(), nullptr, nullptr);
        SecurityProduct product;
        if (SecurityProductOfValues(name.Value(), state.Value(), path.Value(), product)) {
            products.push_back(std::move(product));
        }
    }
}

}  // namespace

bool CWin32System::QuerySecurityProducts(SecurityProductKind kind, std::vector<SecurityProduct>& products)
{
    products.clear();
    const wchar_t* query = QueryOf(kind);
    const CComApartment apartment;
    if (query == nullptr || !apartment.Usable()) {
        return false;
    }
    // Released in the reverse order: the results, the connection, the locator, and
    // the apartment last.
    CInterfaceRef<IWbemLocator> locator;
    CInterfaceRef<IWbemServices> services;
    CInterfaceRef<IEnumWbemClassObject> results;
    HRESULT hr = ::CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                    reinterpret_cast<void**>(locator.Out()));
    if (FAILED(hr) || locator.Empty()) {
        return false;
    }
    const CComString space(L"ROOT\\SecurityCenter2");
    const CComString language(L"WQL");
    const CComString text(query);
    if (space.Get() == nullptr || language.Get() == nullptr || text.Get() == nullptr) {
        return false;
    }
    // WBEM_E_INVALID_NAMESPACE on servers: no Security Center there.
    hr = locator->ConnectServer(space.Get(), nullptr, nullptr, nullptr, WBEM_FLAG_CONNECT_USE_MAX_WAIT, nullptr,
                                nullptr, services.Out());
    if (FAILED(hr) || services.Empty()) {
        return false;
    }
    // The service runs in another process on Windows, and its proxy must be allowed
    // to impersonate the caller. An object served in this process has no proxy to set
    // (E_NOINTERFACE), and needs none.
    hr = ::CoSetProxyBlanket(services.Get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                             RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
    if (FAILED(hr) && hr != E_NOINTERFACE) {
        return false;
    }
    hr = services->ExecQuery(language.Get(), text.Get(), WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY,
                             nullptr, results.Out());
    if (FAILED(hr) || results.Empty()) {
        return false;
    }
    if (!CollectProducts(*results.Get(), products)) {
        products.clear();
        return false;
    }
    return true;
}

}  // namespace sys
