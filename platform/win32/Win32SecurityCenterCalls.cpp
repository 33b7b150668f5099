// SPDX-License-Identifier: GPL-2.0-or-later
// The Security Center section of CWin32System: the products registered with it, from
// WMI's root\SecurityCenter2 through COM, and Defender's own status from
// root\Microsoft\Windows\Defender. Windows servers have no Security Center, and Wine
// has neither namespace: that is no error, just no products.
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

// A connection to one WMI namespace, in the apartment its caller holds; released
// in the reverse order: the connection, then the locator.
class CWmiConnection {
public:
    // WBEM_E_INVALID_NAMESPACE where the system has no such namespace.
    HRESULT Connect(const wchar_t* space)
    {
        HRESULT hr = ::CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                        reinterpret_cast<void**>(m_locator.Out()));
        if (FAILED(hr) || m_locator.Empty()) {
            return FAILED(hr) ? hr : E_POINTER;
        }
        const CComString path(space);
        if (path.Get() == nullptr) {
            return E_OUTOFMEMORY;
        }
        hr = m_locator->ConnectServer(path.Get(), nullptr, nullptr, nullptr, WBEM_FLAG_CONNECT_USE_MAX_WAIT, nullptr,
                                      nullptr, m_services.Out());
        if (FAILED(hr) || m_services.Empty()) {
            return FAILED(hr) ? hr : E_POINTER;
        }
        // The service runs in another process on Windows, and its proxy must be
        // allowed to impersonate the caller. An object served in this process has no
        // proxy to set (E_NOINTERFACE), and needs none.
        hr = ::CoSetProxyBlanket(m_services.Get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                                 RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
        return FAILED(hr) && hr != E_NOINTERFACE ? hr : S_OK;
    }

    HRESULT Query(const wchar_t* query, CInterfaceRef<IEnumWbemClassObject>& results)
    {
        const CComString language(L"WQL");
        const CComString text(query);
        if (language.Get() == nullptr || text.Get() == nullptr) {
            return E_OUTOFMEMORY;
        }
        const HRESULT hr = m_services->ExecQuery(language.Get(), text.Get(),
                                                 WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY, nullptr,
                                                 results.Out());
        return SUCCEEDED(hr) && results.Empty() ? E_POINTER : hr;
    }

private:
    CInterfaceRef<IWbemLocator> m_locator;
    CInterfaceRef<IWbemServices> m_services;
};

constexpr const wchar_t* kSecurityCenter = L"ROOT\\SecurityCenter2";

}  // namespace

bool CWin32System::QuerySecurityProducts(SecurityProductKind kind, std::vector<SecurityProduct>& products)
{
    products.clear();
    const wchar_t* query = QueryOf(kind);
    const CComApartment apartment;
    if (query == nullptr || !apartment.Usable()) {
        return false;
    }
    // Released before the apartment is left.
    CWmiConnection connection;
    CInterfaceRef<IEnumWbemClassObject> results;
    // WBEM_E_INVALID_NAMESPACE on servers: no Security Center there.
    if (FAILED(connection.Connect(kSecurityCenter)) || FAILED(connection.Query(query, results))) {
        return false;
    }
    if (!CollectProducts(*results.Get(), products)) {
        products.clear();
        return false;
    }
    return true;
}

bool CWin32System::SecurityCenterAbsent()
{
    const CComApartment apartment;
    if (!apartment.Usable()) {
        return false;
    }
    CWmiConnection connection;
    return connection.Connect(kSecurityCenter) == static_cast<HRESULT>(WBEM_E_INVALID_NAMESPACE);
}

bool CWin32System::QueryDefenderStatus(DefenderStatus& status)
{
    const CComApartment apartment;
    if (!apartment.Usable()) {
        return false;
    }
    CWmiConnection connection;
    CInterfaceRef<IEnumWbemClassObject> results;
    if (FAILED(connection.Connect(L"ROOT\\Microsoft\\Windows\\Defender")) ||
        FAILED(connection.Query(
            L"SELECT AntivirusEnabled, RealTimeProtectionEnabled, AntivirusSignatureAge FROM MSFT_MpComputerStatus",
            results))) {
        return false;
    }
    // The class has one instance, the computer's.
    CInterfaceRef<IWbemClassObject> object;
    ULONG returned = 0;
    const HRESULT hr = results->Next(kNextTimeoutMs, 1, object.Out(), &returned);
    if (FAILED(hr) || hr == WBEM_S_TIMEDOUT || returned == 0 || object.Empty()) {
        return false;
    }
    CComVariant enabled;
    CComVariant realTime;
    CComVariant age;
    object->Get(L"AntivirusEnabled", 0, enabled.Out(), nullptr, nullptr);
    object->Get(L"RealTimeProtectionEnabled", 0, realTime.Out(), nullptr, nullptr);
    object->Get(L"AntivirusSignatureAge", 0, age.Out(), nullptr, nullptr);
    return DefenderStatusOfValues(enabled.Value(), realTime.Value(), age.Value(), status);
}

}  // namespace sys
