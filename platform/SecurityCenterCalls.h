// SPDX-License-Identifier: GPL-2.0-or-later
// Security Center: the antivirus, antispyware and firewall products registered with
// it, with their state. On Windows the classes AntiVirusProduct, AntiSpywareProduct
// and FirewallProduct of the WMI namespace root\SecurityCenter2. Where that namespace
// is absent (Windows servers), Microsoft Defender's own status: the class
// MSFT_MpComputerStatus of root\Microsoft\Windows\Defender.
#pragma once

#include <optional>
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

// Microsoft Defender's status, as it tells it itself.
struct DefenderStatus {
    bool antivirusEnabled = false;
    std::optional<bool> realTimeProtectionEnabled;
    std::optional<DWORD> antivirusSignatureAgeDays;
};

class CSecurityCenterCalls {
public:
    virtual ~CSecurityCenterCalls() = default;

    // The products of one kind, in the order the system returns them. False, with the
    // list empty, where there is no Security Center (Windows servers, Wine, every other
    // system) or the query fails: the default. The caller tells no error for it.
    virtual bool QuerySecurityProducts(SecurityProductKind kind, std::vector<SecurityProduct>& products);

    // True only when the system says it has no Security Center (WMI knows no
    // root\SecurityCenter2), not when asking failed for another reason. The default,
    // for systems without WMI: true.
    virtual bool SecurityCenterAbsent();

    // Defender's status. False, the status untouched, where Defender tells none: its
    // namespace or class is absent (Wine, every other system: the default), or the
    // query fails.
    virtual bool QueryDefenderStatus(DefenderStatus& status);
};

bool QuerySecurityProducts(SecurityProductKind kind, std::vector<SecurityProduct>& products);
bool SecurityCenterAbsent();
bool QueryDefenderStatus(DefenderStatus& status);

}  // namespace sys
