// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/fake/FakeSecurityCenter.h"

namespace sys {

bool CFakeSecurityCenter::Query(SecurityProductKind kind, std::vector<SecurityProduct>& products)
{
    // Recorded before the lookup, so unanswered kinds still appear in Queries().
    m_queries.push_back(kind);
    const auto found = m_products.find(kind);
    if (found == m_products.end()) {
        // Cleared so no stale products survive a failed query.
        products.clear();
        return false;
    }
    products = found->second;
    return true;
}

bool CFakeSecurityCenter::QueryDefender(DefenderStatus& status)
{
    ++m_defenderQueries;
    if (!m_defender) {
        // The status is left untouched when the test set none.
        return false;
    }
    status = *m_defender;
    return true;
}

}  // namespace sys
