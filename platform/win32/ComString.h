// SPDX-License-Identifier: GPL-2.0-or-later
// A BSTR owned for its lifetime: COM calls take their strings in this form.
#pragma once

#include <windows.h>

#include <oleauto.h>

namespace sys {

class CComString {
public:
    explicit CComString(const wchar_t* text) : m_text(::SysAllocString(text)) {}
    ~CComString() { ::SysFreeString(m_text); }
    CComString(const CComString&) = delete;
    CComString& operator=(const CComString&) = delete;

    // Null when there was no memory for it.
    BSTR Get() const { return m_text; }

private:
    BSTR m_text;
};

}  // namespace sys
