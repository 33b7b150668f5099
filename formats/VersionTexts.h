// SPDX-License-Identifier: GPL-2.0-or-later
// The texts a listing shows of a file's version resource, company and description,
// read in the translation chosen for the user's language. Plain functions over a raw
// resource (formats/VersionBlock.h), for every system.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace sys {

// One entry of "\VarFileInfo\Translation": the language in the low 16 bits, the code
// page in the high ones, as the entry's two little-endian halves read as one 32-bit
// value.
using Translation = std::uint32_t;

// The translation to read a resource's texts in, from the raw bytes of its translation
// table (whole four-byte entries; a shorter tail is not read): the user's language,
// else one of the same primary language, else a neutral one, else English, else the
// first entry. "Primary" compares the low byte of the language, as Windows programs
// have long done. Nothing when the table has no entry.
std::optional<Translation> ChooseTranslation(std::span<const std::uint8_t> table, std::uint16_t userLanguage);

// The path of a string in a translation's table: "\StringFileInfo\040904B0\" + name.
std::wstring StringPath(Translation translation, std::wstring_view name);

struct VersionTexts {
    std::wstring company;      // CompanyName
    std::wstring description;  // FileDescription

    bool operator==(const VersionTexts&) const = default;
};

// CompanyName and FileDescription of a raw version resource, in the translation chosen
// for the user's language; a text that is not there stays empty, and so do both when
// the resource has no translation table or is malformed.
VersionTexts ReadVersionTexts(std::span<const std::uint8_t> resource, std::uint16_t userLanguage);

}  // namespace sys
