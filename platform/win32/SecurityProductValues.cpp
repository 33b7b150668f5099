// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/win32/SecurityProductValues.h"

namespace sys {

namespace {

// A uint32 as WMI hands it out: most often a signed VT_I4 that keeps its bits.
bool StateOf(const VARIANT& value, DWORD& state)
{
    // VT_I4 and VT_INT keep their bit pattern through the cast, so an lVal of -1 reads as
    // 0xFFFFFFFF; any other type, VT_NULL among them, is no value.
    switch (value.vt) {
    case VT_I4:
        state = static_cast<DWORD>(value.lVal);
        return true;
    case VT_UI4:
        state = value.ulVal;
        return true;
    case VT_INT:
        state = static_cast<DWORD>(value.intVal);
        return true;
    case VT_UINT:
        state = value.uintVal;
        return true;
    default:
        return false;
    }
}

std::optional<bool> BooleanOf(const VARIANT& value)
{
    if (value.vt != VT_BOOL) {
        return std::nullopt;
    }
    // Any nonzero boolVal counts as true, not only VARIANT_TRUE.
    return value.boolVal != VARIANT_FALSE;
}

}  // namespace

bool DefenderStatusOfValues(const VARIANT& antivirusEnabled, const VARIANT& realTimeProtectionEnabled,
                            const VARIANT& antivirusSignatureAge, DefenderStatus& status)
{
    const std::optional<bool> enabled = BooleanOf(antivirusEnabled);
    if (!enabled) {
        return false;
    }
    status.antivirusEnabled = *enabled;
    status.realTimeProtectionEnabled = BooleanOf(realTimeProtectionEnabled);
    DWORD age = 0;
    status.antivirusSignatureAgeDays =
        StateOf(antivirusSignatureAge, age) ? std::optional<DWORD>(age) : std::nullopt;
    return true;
}

bool SecurityProductOfValues(const VARIANT& displayName, const VARIANT& productState,
                             const VARIANT& pathToSignedProductExe, SecurityProduct& product)
{
    DWORD state = 0;
    // Every check comes before any write, which leaves product as it was on false; a name of
    // length 0 counts as no name.
    if (displayName.vt != VT_BSTR || displayName.bstrVal == nullptr || ::SysStringLen(displayName.bstrVal) == 0 ||
        !StateOf(productState, state)) {
        return false;
    }
    // Lengths come from SysStringLen, so the copy keeps any embedded null characters.
    product.displayName.assign(displayName.bstrVal, ::SysStringLen(displayName.bstrVal));
    product.productState = state;
    // Cleared first so a reused product keeps no path from an earlier object when this one's is
    // null.
    product.pathToSignedProductExe.clear();
    if (pathToSignedProductExe.vt == VT_BSTR && pathToSignedProductExe.bstrVal != nullptr) {
        product.pathToSignedProductExe.assign(pathToSignedProductExe.bstrVal,
                                              ::SysStringLen(pathToSignedProductExe.bstrVal));
    }
    return true;
}

}  // namespace sys
