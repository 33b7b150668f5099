// SPDX-License-Identifier: GPL-2.0-or-later
// The products registered with Windows Security Center, with their state decoded;
// where there is no Security Center (Windows servers), Microsoft Defender by its own
// status.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/SecurityCenterCalls.h"

// What a product's packed state tells. Windows publishes no layout for it; the one
// every tool reads is three bytes: the provider flags (bits 16-23), the scanner
// (bits 8-15; 0x10 set while it is on) and the definitions (bits 0-7; 0x10 set while
// they are out of date).
struct ProductState {
    bool on = false;
    bool upToDate = false;
};

ProductState DecodeProductState(DWORD productState);

struct SecurityCenterProduct {
    sys::SecurityProductKind kind;
    std::wstring displayName;
    ProductState state;
    // Told by Defender's own status only.
    std::optional<bool> realTimeProtection{};
    std::optional<std::uint32_t> signatureAgeDays{};
};

// Defender updates its signatures several times a day; a week without an update
// means the updates are not arriving. Older than this many days is out of date, and
// so is an age Defender does not tell.
constexpr std::uint32_t kDefenderSignatureDueDays = 7;

// Defender's status as an antivirus product, "Microsoft Defender Antivirus": on when
// its antivirus is enabled, up to date while its signatures are at most
// kDefenderSignatureDueDays old.
SecurityCenterProduct DefenderProduct(const sys::DefenderStatus& status);

// The registered antivirus, antispyware and firewall products, in that order and in
// the system's order within a kind. Where the system has no Security Center at all
// (not where asking it failed), Defender as the one antivirus product when it tells
// its status; otherwise nothing.
std::vector<SecurityCenterProduct> QueryRegisteredProducts();
