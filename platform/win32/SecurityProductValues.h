// SPDX-License-Identifier: GPL-2.0-or-later
// A Security Center product from the values of its WMI object.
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

}  // namespace sys
