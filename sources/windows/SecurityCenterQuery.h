// SPDX-License-Identifier: GPL-2.0-or-later
// The products registered with Windows Security Center, with their state decoded.
#pragma once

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
};

// The registered antivirus, antispyware and firewall products, in that order and in
// the system's order within a kind. Empty where there is no Security Center.
std::vector<SecurityCenterProduct> QueryRegisteredProducts();
