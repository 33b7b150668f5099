// SPDX-License-Identifier: GPL-2.0-or-later
// Owns a handle of the system in force and closes it once, on every path.
#pragma once

#include "platform/System.h"

class CScopedHandle {
public:
    CScopedHandle() = default;
    explicit CScopedHandle(HANDLE handle) : m_handle(handle) {}
    CScopedHandle(const CScopedHandle&) = delete;
    CScopedHandle& operator=(const CScopedHandle&) = delete;
    ~CScopedHandle() { Close(); }

    // Null and INVALID_HANDLE_VALUE both mean none: the calls report failure with one
    // or the other.
    bool Valid() const { return m_handle != nullptr && m_handle != INVALID_HANDLE_VALUE; }
    explicit operator bool() const { return Valid(); }
    HANDLE Get() const { return m_handle; }
    HANDLE* Receive()
    {
        Close();
        return &m_handle;
    }

    // Closes the handle held and takes this one.
    void Reset(HANDLE handle)
    {
        Close();
        m_handle = handle;
    }

    void Close()
    {
        if (Valid()) {
            sys::CloseHandle(m_handle);
        }
        m_handle = nullptr;
    }

private:
    HANDLE m_handle = nullptr;
};
