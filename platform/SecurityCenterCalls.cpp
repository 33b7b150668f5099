// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/SecurityCenterCalls.h"

#include "platform/System.h"

namespace sys {

// The default for a system without Security Center. The list is cleared even though nothing is
// added, so a caller never reads entries left from an earlier query.
bool CSecurityCenterCalls::QuerySecurityProducts(SecurityProductKind, std::vector<SecurityProduct>& products)
{
    products.clear();
    return false;
}

bool CSecurityCenterCalls::SecurityCenterAbsent() { return true; }

bool CSecurityCenterCalls::QueryDefenderStatus(DefenderStatus&) { return false; }

// Each free function forwards to the system in force, so an installed fake answers in place of
// these defaults.
bool SecurityCenterAbsent() { return Current().SecurityCenterAbsent(); }

bool QueryDefenderStatus(DefenderStatus& status) { return Current().QueryDefenderStatus(status); }

bool QuerySecurityProducts(SecurityProductKind kind, std::vector<SecurityProduct>& products)
{
    return Current().QuerySecurityProducts(kind, products);
}

}  // namespace sys
