// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/win32/UserSignatures.h"

#include <optional>
#include <string>

#include "recognition/SignatureSources.h"

// Builds the signature tables from the default sources and returns them when that succeeds;
// otherwise the builder's message is shown in a warning box owned by the given window and the
// built-in tables are returned, so callers always get usable rows.
CSignatureTables LoadUserSignatures(HWND owner)
{
    std::wstring message;
    std::optional<CSignatureTables> tables = BuildSignatureTables(SignatureSources{}, message);
    if (tables) {
        return std::move(*tables);
    }
    const std::wstring text = L"The signature file was not loaded:\n" + message +
                              L"\n\nKestrove recognises with its built-in rows.";
    ::MessageBoxW(owner, text.c_str(), L"Kestrove", MB_OK | MB_ICONWARNING);
    return CSignatureTables::BuiltIn();
}
