// What one listing found: one counter per row of the recognition tables.
#pragma once

#include <array>
#include <cstdint>

#include "recognition/RecognitionTables.h"

struct RecognitionCounters {
    std::array<std::int32_t, FirewallProcessRows> firewall{};
    std::array<std::int32_t, AntivirusProcessRows> antivirus{};
    std::array<std::int32_t, AntispywareProcessRows> antispyware{};
    std::array<std::int32_t, VendorCompanyRows> company{};
    std::array<std::int32_t, ServiceNameRows> serviceFragment{};  // services matched by name fragment
    std::array<std::int32_t, ServiceNameRows> serviceVendor{};    // services matched by vendor label

    // Sets every counter to zero, as at the start of a listing.
    void Reset();
};
