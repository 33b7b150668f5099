// SPDX-License-Identifier: GPL-2.0-or-later
// The recognition tables a listing works with: the given rows of each table, then the
// rows appended after them. The programs build their set at start
// (BuildSignatureTables) and hand it to every listing; tests make their own.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "recognition/RecognitionTables.h"

struct SignatureRow {
    std::wstring fragment;
    std::wstring label;  // the product label, a company's alias (may be empty) or a service's vendor
    MatchKind kind = MatchKind::Substring;
};

class CSignatureTables {
public:
    // The given rows only, as the tables stood before any row was appended.
    static CSignatureTables GivenOnly();
    // The given rows, then the built-in rows of today's products.
    static CSignatureTables BuiltIn();

    const std::vector<SignatureRow>& Rows(SignatureTable table) const
    {
        return m_rows[static_cast<std::size_t>(table)];
    }
    // The given rows lead each table; the rest were appended.
    static std::size_t GivenRows(SignatureTable table);

    void Append(SignatureTable table, SignatureRow row);

private:
    CSignatureTables() = default;

    std::array<std::vector<SignatureRow>, SignatureTableCount> m_rows;
};
