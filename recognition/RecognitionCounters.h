// SPDX-License-Identifier: GPL-2.0-or-later
// What one listing found: one counter per row of the recognition tables.
#pragma once

#include <cstdint>
#include <vector>

class CSignatureTables;

struct RecognitionCounters {
    std::vector<std::int32_t> firewall;
    std::vector<std::int32_t> antivirus;
    std::vector<std::int32_t> antispyware;
    std::vector<std::int32_t> company;
    std::vector<std::int32_t> serviceFragment;  // services matched by name fragment
    std::vector<std::int32_t> serviceVendor;    // services matched by vendor label (given rows only)

    RecognitionCounters() = default;
    // Every counter zero, one per row of the tables.
    explicit RecognitionCounters(const CSignatureTables& tables);

    // Sets every counter to zero, one per row of the tables, as at the start of a listing.
    void Reset(const CSignatureTables& tables);
};
