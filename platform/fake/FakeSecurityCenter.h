// SPDX-License-Identifier: GPL-2.0-or-later
// The fake's Security Center: for each kind of product, either no answer (as a system
// without Security Center gives) or the products a test registers, with recorded
// states. Each query is recorded.
#pragma once

#include <map>
#include <vector>

#include "platform/SecurityCenterCalls.h"

namespace sys {

class CFakeSecurityCenter {
public:
    // Makes the kind answer with these products (an empty list: answered, none there).
    void SetProducts(SecurityProductKind kind, std::vector<SecurityProduct> products)
    {
        m_products[kind] = std::move(products);
    }
    // The kinds asked for, in order.
    const std::vector<SecurityProductKind>& Queries() const { return m_queries; }

    bool Query(SecurityProductKind kind, std::vector<SecurityProduct>& products);

private:
    std::map<SecurityProductKind, std::vector<SecurityProduct>> m_products;
    std::vector<SecurityProductKind> m_queries;
};

}  // namespace sys
