// SPDX-License-Identifier: GPL-2.0-or-later
// A security product registered with the system's security centre (Windows Security
// Center), with its state.
#pragma once

#include <string>

enum class ProductKind { Antivirus, Antispyware, Firewall };

struct RegisteredProduct {
    ProductKind kind = ProductKind::Antivirus;
    std::wstring displayName;
    bool on = false;
    bool upToDate = false;  // definitions; a firewall has none
};
