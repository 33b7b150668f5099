// SPDX-License-Identifier: GPL-2.0-or-later
// The text helpers every layer shares: ASCII case folding, little-endian values and
// UTF-16 surrogates.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "text/AsciiCase.h"
#include "text/LittleEndian.h"
#include "text/Utf16.h"

namespace {

TEST(AsciiLower, FoldsAsciiLettersOnly)
{
    EXPECT_EQ(sys::AsciiLower(L"AZaz09 [@]`{"), L"azaz09 [@]`{");
    // Letters outside ASCII keep their case.
    EXPECT_EQ(sys::AsciiLower(L"\u00C4VP.EXE\u0130"), L"\u00C4vp.exe\u0130");
    EXPECT_EQ(sys::AsciiUpper(L"windir\u00e4`{"), L"WINDIR\u00e4`{");
}

TEST(AsciiCase, ComparesAndMatchesPrefixesWithoutRegardToAsciiCase)
{
    struct Case {
        const wchar_t* text;
        const wchar_t* prefix;
        bool equal;
        bool startsWith;
    } cases[] = {
        {L"C:\\WINDOWS\\system32", L"c:\\windows", false, true},
        {L"c:\\windows", L"C:\\Windows", true, true},
        {L"C:\\WIN", L"c:\\windows", false, false},  // shorter than the prefix
        {L"\u00C4pfel", L"\u00E4pfel", false, false},  // non-ASCII letters do not fold
        {L"@[", L"`{", false, false},                   // neighbours of the letters
        {L"", L"", true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sys::EqualsIgnoringAsciiCase<wchar_t>(c.text, c.prefix), c.equal) << c.text;
        EXPECT_EQ(sys::StartsWithIgnoringAsciiCase(c.text, c.prefix), c.startsWith) << c.text;
    }
}

TEST(LittleEndian, LowByteFirstAndNoSignExtension)
{
    const std::uint8_t bytes[] = {0x78, 0x56, 0x34, 0x92, 0xFF, 0xFF};
    EXPECT_EQ(sys::ReadLe16(bytes), 0x5678u);
    EXPECT_EQ(sys::ReadLe32(bytes), 0x92345678u);
    EXPECT_EQ(sys::ReadLe16(bytes + 4), 0xFFFFu);

    std::vector<std::uint8_t> out;
    sys::AppendLe16(out, 0xBEEF);
    sys::AppendLe32(out, 0x80000001u);
    EXPECT_EQ(out, (std::vector<std::uint8_t>{0xEF, 0xBE, 0x01, 0x00, 0x00, 0x80}));

    std::uint8_t written[6] = {};
    sys::WriteLe16(written, 0xBEEF);
    sys::WriteLe32(written + 2, 0x80000001u);
    EXPECT_EQ(std::vector<std::uint8_t>(written, written + 6), out);
}

// Wide text holding U+1F600 and a lone high surrogate, in the build's own width.
std::wstring WithSurrogates()
{
    std::wstring text = L"a";
    sys::AppendCharacter(text, 0x1F600);
    text.push_back(static_cast<wchar_t>(0xD800));
    text.push_back(L'z');
    return text;
}

TEST(Utf16Surrogates, CharactersOfWideTextTakePairsTogether)
{
    const std::wstring text = WithSurrogates();
    EXPECT_EQ(text.size(), sys::kWideIsUtf16 ? 5u : 4u);
    std::vector<char32_t> characters;
    for (std::size_t i = 0; i < text.size();) {
        characters.push_back(sys::NextCharacter(text, i));
    }
    // The pair is one character; the lone surrogate stays as it is.
    EXPECT_EQ(characters, (std::vector<char32_t>{U'a', 0x1F600, 0xD800, U'z'}));
}

TEST(Utf16Surrogates, DecodingPairsUpAndRepairsLoneOnes)
{
    const std::vector<std::uint16_t> units = {0x0061, 0xD83D, 0xDE00, 0xDC00, 0xD83D};
    std::wstring decoded;
    sys::DecodeUtf16(
        units.size(), [&](std::size_t i) { return units[i]; }, [&](wchar_t c) { decoded.push_back(c); });
    if constexpr (sys::kWideIsUtf16) {
        EXPECT_EQ(decoded, std::wstring(units.begin(), units.end()));
    } else {
        // A lone low surrogate, and a high one that ends the text, are not characters.
        std::wstring expected = L"a";
        sys::AppendCharacter(expected, 0x1F600);
        expected += L"\uFFFD\uFFFD";
        EXPECT_EQ(decoded, expected);
    }
    EXPECT_EQ(sys::WideToUtf16(WithSurrogates()), (std::u16string{u'a', 0xD83D, 0xDE00, 0xD800, u'z'}));
}

}  // namespace
