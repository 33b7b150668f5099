// SPDX-License-Identifier: GPL-2.0-or-later
// The system interface. Everything above platform/ reaches the machine through the
// calls declared in the *Calls.h headers; each forwards to the one system object in
// force: the real one of the platform, or a test's fake.
#pragma once

#include "platform/ComCalls.h"
#include "platform/CoreCalls.h"
#include "platform/ProcessCalls.h"
#include "platform/SecurityCenterCalls.h"
#include "platform/ServiceCalls.h"
#include "platform/TrustCalls.h"
#include "platform/VersionCalls.h"

namespace sys {

// Every call has a default that fails as a system lacking the feature would
// (ERROR_CALL_NOT_IMPLEMENTED, E_NOTIMPL); a system overrides what it offers.
class CSystem : public CCoreCalls,
                public CProcessCalls,
                public CVersionCalls,
                public CServiceCalls,
                public CComCalls,
                public CSecurityCenterCalls,
                public CTrustCalls {
public:
    CSystem() = default;
    CSystem(const CSystem&) = delete;
    CSystem& operator=(const CSystem&) = delete;
    ~CSystem() override = default;
};

// The system in force; a system that offers nothing when none was installed.
CSystem& Current();

// Puts a system in force and returns the one it replaces (null for none).
CSystem* Install(CSystem* system);

// Puts a system in force for a scope, as tests do with the fake.
class CScopedSystem {
public:
    explicit CScopedSystem(CSystem& system) : m_previous(Install(&system)) {}
    ~CScopedSystem() { Install(m_previous); }
    CScopedSystem(const CScopedSystem&) = delete;
    CScopedSystem& operator=(const CScopedSystem&) = delete;

private:
    CSystem* m_previous;
};

}  // namespace sys
