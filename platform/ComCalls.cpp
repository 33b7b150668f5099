// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ComCalls.h"

#include "platform/System.h"

namespace sys {

// Returns E_NOTIMPL, a failure code, so there is no success here that a later CoUninitialize would
// need to balance.
HRESULT CComCalls::CoInitialize(LPVOID) { return E_NOTIMPL; }

HRESULT CComCalls::CoCreateInstance(REFCLSID, LPUNKNOWN, DWORD, REFIID, LPVOID* object)
{
    // Clears the out pointer before failing, so a caller that reads it afterwards sees null, not
    // whatever it held before; a null out pointer is accepted and left alone.
    if (object != nullptr) {
        *object = nullptr;
    }
    return E_NOTIMPL;
}

void CComCalls::CoUninitialize() {}

FirewallName CComCalls::CheckedFirewall() { return {L"Windows Firewall", L"Windows Firewall"}; }

// Each of these free functions forwards to the same-named member of whatever Current() returns.
HRESULT WINAPI CoInitialize(LPVOID reserved) { return Current().CoInitialize(reserved); }

HRESULT WINAPI CoCreateInstance(REFCLSID classId, LPUNKNOWN outer, DWORD context, REFIID riid, LPVOID* object)
{
    return Current().CoCreateInstance(classId, outer, context, riid, object);
}

void WINAPI CoUninitialize() { Current().CoUninitialize(); }

FirewallName CheckedFirewall() { return Current().CheckedFirewall(); }

}  // namespace sys
