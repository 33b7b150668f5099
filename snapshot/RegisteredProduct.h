// SPDX-License-Identifier: GPL-2.0-or-later
// A security product registered with the system's security centre (Windows Security
// Center), with its state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

enum class ProductKind { Antivirus, Antispyware, Firewall };

struct RegisteredProduct {
    ProductKind kind = ProductKind::Antivirus;
    std::wstring displayName;
    bool on = false;
    bool upToDate = false;  // definitions; a firewall has none
    // Where a product tells more of itself (Microsoft Defender's own status, read where
    // there is no Security Center): real-time protection, and the age of its
    // signatures in days.
    std::optional<bool> realTimeProtection;
    std::optional<std::uint32_t> signatureAgeDays;
};
