// SPDX-License-Identifier: GPL-2.0-or-later
// Owns a library loaded by name from the system in force and frees it once.
#pragma once

#include "platform/System.h"

class CScopedLibrary {
public:
    CScopedLibrary() = default;
    // Loads the library; Get() is null when it cannot be loaded.
    explicit CScopedLibrary(LPCWSTR name) : m_module(sys::LoadLibraryW(name)) {}
    CScopedLibrary(const CScopedLibrary&) = delete;
    CScopedLibrary& operator=(const CScopedLibrary&) = delete;
    ~CScopedLibrary()
    {
        if (m_module != nullptr) {
            sys::FreeLibrary(m_module);
        }
    }

    explicit operator bool() const { return m_module != nullptr; }
    HMODULE Get() const { return m_module; }

private:
    HMODULE m_module = nullptr;
};
