// SPDX-License-Identifier: GPL-2.0-or-later
// The recognition tables a listing works with: the given rows of each table, then the
// rows appended after them. One set is in force for the whole program; the programs
// build it at start (BuildSignatureTables) and tests put their own in force for a
// scope.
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

// The set in force: the one last installed, or the built-in set when none is.
const CSignatureTables& SignatureTablesInForce();

// Puts a set in force (null: the built-in set) and returns the one it replaces. The
// set must outlive its time in force; a listing must not run meanwhile.
const CSignatureTables* InstallSignatureTables(const CSignatureTables* tables);

// Puts a set in force for a scope.
class CScopedSignatureTables {
public:
    explicit CScopedSignatureTables(CSignatureTables tables)
        : m_tables(std::move(tables)), m_previous(InstallSignatureTables(&m_tables))
    {
    }
    ~CScopedSignatureTables() { InstallSignatureTables(m_previous); }
    CScopedSignatureTables(const CScopedSignatureTables&) = delete;
    CScopedSignatureTables& operator=(const CScopedSignatureTables&) = delete;

private:
    CSignatureTables m_tables;
    const CSignatureTables* m_previous;
};
