// SPDX-License-Identifier: GPL-2.0-or-later
// A Security Center product, and Defender's status, from the values of their WMI
// objects.
#pragma once

#include <windows.h>

#include <oleauto.h>

#include "platform/SecurityCenterCalls.h"

namespace sys {

// displayName and pathToSignedProductExe come as strings (the path may be null),
// productState as WMI hands out a uint32: a signed VT_I4, whose top bits are the
// provider's. False, the product untouched, for an object without a name or state:
// there is nothing to report of it.
bool SecurityProductOfValues(const VARIANT& displayName, const VARIANT& productState,
                             const VARIANT& pathToSignedProductExe, SecurityProduct& product);

// AntivirusEnabled and RealTimeProtectionEnabled come as booleans, AntivirusSignatureAge
// (days) as WMI hands out a uint32. A null real-time state or age is one Defender
// does not tell. False, the status untouched, without a boolean AntivirusEnabled.
bool DefenderStatusOfValues(const VARIANT& antivirusEnabled, const VARIANT& realTimeProtectionEnabled,
                            const VARIANT& antivirusSignatureAge, DefenderStatus& status);

}  // namespace sys
