// SPDX-License-Identifier: GPL-2.0-or-later
#include "formats/VersionTexts.h"

#include "formats/VersionBlock.h"
#include "text/LittleEndian.h"

namespace sys {

namespace {

// One translation entry: a 16-bit language, then a 16-bit code page.
constexpr std::size_t kEntrySize = 4;

// The first entry that matches: the whole language, or only its low byte.
std::optional<Translation> FindEntry(std::span<const std::uint8_t> table, std::uint16_t language, bool primaryEnough)
{
    // A partial entry at the end is skipped: a 10-byte table yields two entries.
    const std::size_t end = table.size() - table.size() % kEntrySize;
    for (std::size_t offset = 0; offset < end; offset += kEntrySize) {
        const Translation entry = ReadLe32(table.data() + offset);
        // With primaryEnough, only the low bytes of the languages are compared. For example, a
        // user language of 0x0809 matches an entry for 0x0409, since both low bytes are 0x09.
        const bool matches = primaryEnough ? (entry & 0xFF) == (language & 0xFFu) : (entry & 0xFFFF) == language;
        if (matches) {
            return entry;
        }
    }
    return std::nullopt;
}

// Four uppercase hex digits, most significant first: 0x04B0 gives "04B0".
void AppendHex4(std::wstring& text, unsigned value)
{
    for (int shift = 12; shift >= 0; shift -= 4) {
        const unsigned digit = (value >> shift) & 0xF;
        text.push_back(static_cast<wchar_t>(digit < 10 ? L'0' + digit : L'A' + (digit - 10)));
    }
}

std::wstring TextAt(std::span<const std::uint8_t> resource, const std::wstring& path)
{
    const std::optional<VersionValue> value = FindVersionValue(resource, path);
    // A missing path gives empty text.
    return value ? VersionText(resource, *value) : std::wstring();
}

}  // namespace

std::optional<Translation> ChooseTranslation(std::span<const std::uint8_t> table, std::uint16_t userLanguage)
{
    // An exact language match wins before any comparison of primary languages.
    if (std::optional<Translation> found = FindEntry(table, userLanguage, false)) {
        return found;
    }
    // Next, the user's primary language, then a low byte of 0, then a low byte of 9, each across
    // the whole table.
    for (const std::uint16_t language : {userLanguage, std::uint16_t{0}, std::uint16_t{9}}) {
        if (std::optional<Translation> found = FindEntry(table, language, true)) {
            return found;
        }
    }
    // The first entry is taken only when the table holds at least one whole entry.
    if (table.size() >= kEntrySize) {
        return ReadLe32(table.data());
    }
    return std::nullopt;
}

std::wstring StringPath(Translation translation, std::wstring_view name)
{
    std::wstring path = L"\\StringFileInfo\\";
    AppendHex4(path, translation & 0xFFFF);
    AppendHex4(path, translation >> 16);
    path += L'\\';
    path += name;
    return path;
}

VersionTexts ReadVersionTexts(std::span<const std::uint8_t> resource, std::uint16_t userLanguage)
{
    VersionTexts texts;
    const std::optional<VersionValue> table = FindVersionValue(resource, L"\\VarFileInfo\\Translation");
    // The table's range is checked before subspan, which needs it to lie inside resource.
    if (!table || table->offset > resource.size() || table->size > resource.size() - table->offset) {
        return texts;
    }
    const std::optional<Translation> chosen = ChooseTranslation(resource.subspan(table->offset, table->size), userLanguage);
    if (!chosen) {
        return texts;
    }
    texts.company = TextAt(resource, StringPath(*chosen, L"CompanyName"));
    texts.description = TextAt(resource, StringPath(*chosen, L"FileDescription"));
    return texts;
}

}  // namespace sys
