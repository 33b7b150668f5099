// SPDX-License-Identifier: GPL-2.0-or-later
// Security Center: the antivirus, antispyware and firewall products registered with
// it, with their state. On Windows the classes AntiVirusProduct, AntiSpywareProduct
// and FirewallProduct of the WMI namespace root\SecurityCenter2.
#pragma once

#include <string>
#include <vector>

#include "platform/Types.h"

namespace sys {

enum class SecurityProductKind { Antivirus, Antispyware, Firewall };

// One registered product, as the system tells it.
struct SecurityProduct {
    std::wstring displayName;
    DWORD productState = 0;  // the packed state; see DecodeProductState in recognition/
    std::wstring pathToSignedProductExe;
};

class CSecurityCenterCalls {
public:
    virtual ~CSecurityCenterCalls() = default;

    // The products of one kind, in the order the system returns them. False, with the
    // list empty, where there is no Security Center (Windows servers, Wine, every other
    // system) or the query fails: the default. The caller tells no error for it.
    virtual bool QuerySecurityProducts(SecurityProductKind kind, std::vector<SecurityProduct>& products);
};

bool QuerySecurityProducts(SecurityProductKind kind, std::vector<SecurityProduct>& products);

}  // namespace sys
