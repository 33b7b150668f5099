// SPDX-License-Identifier: GPL-2.0-or-later
// Version resources built for a test, as a file of that company would carry them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/VersionBlock.h"

// A version resource with one language block holding the two texts.
inline std::vector<std::uint8_t> VersionResource(const std::wstring& company, const std::wstring& description,
                                                  WORD language = 0x0409, WORD codePage = 0x04B0)
{
    sys::VersionResourceSpec spec;
    wchar_t key[9];
    static const wchar_t kHex[] = L"0123456789abcdef";
    const unsigned value = (static_cast<unsigned>(language) << 16) | codePage;
    for (int i = 0; i < 8; ++i) {
        key[i] = kHex[(value >> (28 - 4 * i)) & 0xF];
    }
    key[8] = L'\0';
    sys::VersionStringTable table;
    table.key = key;
    if (!company.empty()) {
        table.strings.emplace_back(L"CompanyName", company);
    }
    if (!description.empty()) {
        table.strings.emplace_back(L"FileDescription", description);
    }
    spec.stringTables.push_back(table);
    spec.translation = sys::TranslationBytes({{language, codePage}});
    return sys::BuildVersionResource(spec);
}
