// SPDX-License-Identifier: GPL-2.0-or-later
// A VARIANT cleared when it goes, with the string or object it may hold.
#pragma once

#include <windows.h>

#include <oleauto.h>

namespace sys {

class CComVariant {
public:
    CComVariant() { ::VariantInit(&m_value); }
    ~CComVariant() { ::VariantClear(&m_value); }
    CComVariant(const CComVariant&) = delete;
    CComVariant& operator=(const CComVariant&) = delete;

    const VARIANT& Value() const { return m_value; }
    // For a call that fills it in; clears what it held first.
    VARIANT* Out()
    {
        ::VariantClear(&m_value);
        return &m_value;
    }

private:
    VARIANT m_value;
};

}  // namespace sys
