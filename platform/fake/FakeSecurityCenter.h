// SPDX-License-Identifier: GPL-2.0-or-later
// The fake's Security Center: for each kind of product, either no answer (as a system
// without Security Center gives) or the products a test registers, with recorded
// states; whether the namespace is there (by default it is not); and Defender's own
// status, told where a test sets one. Each query is recorded.
#pragma once

#include <map>
#include <optional>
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
    void SetNamespacePresent(bool present) { m_namespacePresent = present; }
    void SetDefenderStatus(DefenderStatus status) { m_defender = status; }
    // The kinds asked for, in order.
    const std::vector<SecurityProductKind>& Queries() const { return m_queries; }
    int AbsenceQueries() const { return m_absenceQueries; }
    int DefenderQueries() const { return m_defenderQueries; }

    bool Query(SecurityProductKind kind, std::vector<SecurityProduct>& products);
    bool Absent()
    {
        ++m_absenceQueries;
        return !m_namespacePresent;
    }
    bool QueryDefender(DefenderStatus& status);

private:
    std::map<SecurityProductKind, std::vector<SecurityProduct>> m_products;
    std::vector<SecurityProductKind> m_queries;
    bool m_namespacePresent = false;
    std::optional<DefenderStatus> m_defender;
    int m_absenceQueries = 0;
    int m_defenderQueries = 0;
};

}  // namespace sys
