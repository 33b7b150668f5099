// SPDX-License-Identifier: GPL-2.0-or-later
// The calling thread's COM apartment for the length of a query: entered here when
// the thread has none, left again only when entered here.
#pragma once

#include <windows.h>

#include <objbase.h>

namespace sys {

class CComApartment {
public:
    CComApartment() : m_result(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~CComApartment()
    {
        if (SUCCEEDED(m_result)) {
            ::CoUninitialize();
        }
    }
    CComApartment(const CComApartment&) = delete;
    CComApartment& operator=(const CComApartment&) = delete;

    // True when COM can be used on this thread: entered now or before (S_FALSE), or
    // the thread is in a multithreaded apartment already (RPC_E_CHANGED_MODE).
    bool Usable() const { return SUCCEEDED(m_result) || m_result == RPC_E_CHANGED_MODE; }

private:
    HRESULT m_result;
};

}  // namespace sys
