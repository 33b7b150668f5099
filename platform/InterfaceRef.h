// SPDX-License-Identifier: GPL-2.0-or-later
// One COM interface reference, dropped when its holder goes: the firewall query's
// objects and, on Windows, WMI's.
#pragma once

namespace sys {

template <class Interface>
class CInterfaceRef {
public:
    CInterfaceRef() = default;
    ~CInterfaceRef()
    {
        if (m_pointer != nullptr) {
            m_pointer->Release();
        }
    }
    CInterfaceRef(const CInterfaceRef&) = delete;
    CInterfaceRef& operator=(const CInterfaceRef&) = delete;

    Interface* operator->() const { return m_pointer; }
    Interface* Get() const { return m_pointer; }
    bool Empty() const { return m_pointer == nullptr; }
    // For a call that hands out a reference; the holder must be empty.
    Interface** Out() { return &m_pointer; }
    void Attach(Interface* pointer) { m_pointer = pointer; }

private:
    Interface* m_pointer = nullptr;
};

}  // namespace sys
