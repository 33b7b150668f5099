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

// What counts when one text matches several rows.
enum class MatchRule {
    // Every matching row of a process or company table counts, and a service takes the
    // first matching row: the given fragments, then the given vendor labels, then the
    // appended rows. This is how the tables first worked, and what --base-tables keeps.
    EveryMatch,
    // The most specific match wins: the longest fragment; at equal length a whole-name
    // row beats a prefix row, which beats a substring row; rows still tied all count
    // (one service row: the first of them). The contest runs within each process table,
    // since a table names a kind of protection and one program may give two kinds. In
    // the company table a row counts unless each place it matches lies inside the match
    // of a longer row ("FireEye, Inc." is FireEye, not also eEye).
    MostSpecific,
};

class CSignatureTables {
public:
    // The given rows only, matched as they first were (every matching row counts).
    static CSignatureTables GivenOnly();
    // The given rows, then the built-in rows of today's products; the most specific
    // match wins.
    static CSignatureTables BuiltIn();

    const std::vector<SignatureRow>& Rows(SignatureTable table) const
    {
        return m_rows[static_cast<std::size_t>(table)];
    }
    // The given rows lead each table; the rest were appended.
    static std::size_t GivenRows(SignatureTable table);

    void Append(SignatureTable table, SignatureRow row);

    MatchRule Rule() const { return m_rule; }
    void SetRule(MatchRule rule) { m_rule = rule; }

private:
    CSignatureTables() = default;

    std::array<std::vector<SignatureRow>, SignatureTableCount> m_rows;
    MatchRule m_rule = MatchRule::EveryMatch;
};
