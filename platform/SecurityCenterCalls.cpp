// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/SecurityCenterCalls.h"

#include "platform/System.h"

namespace sys {

bool CSecurityCenterCalls::QuerySecurityProducts(SecurityProductKind, std::vector<SecurityProduct>& products)
{
    products.clear();
    return false;
}

bool QuerySecurityProducts(SecurityProductKind kind, std::vector<SecurityProduct>& products)
{
    return Current().QuerySecurityProducts(kind, products);
}

}  // namespace sys
