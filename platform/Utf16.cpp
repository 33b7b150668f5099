// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/Utf16.h"

#include "platform/LittleEndian.h"

namespace sys {

// Converts between wide text and UTF-16, whatever width wchar_t has. Where kWideIsUtf16 holds,
// wide text already is UTF-16 and its units pass through as they are. Otherwise each 32-bit value
// is split into surrogates or built from them. NextCharacter reads one character at i and moves i
// past it; on UTF-16 wide text it joins a high surrogate with a following low one into one code
// point. A high surrogate at the end of the text, or before any other unit, comes back alone.
char32_t NextCharacter(std::wstring_view text, std::size_t& i)
{
    const std::uint32_t c = WideValue(text[i++]);
    if (kWideIsUtf16 && IsHighSurrogate(c) && i < text.size() && IsLowSurrogate(WideValue(text[i]))) {
        return CombineSurrogates(c, WideValue(text[i++]));
    }
    return c;
}

void AppendCharacter(std::wstring& text, char32_t c)
{
    // Where wide text is 32 bits wide, a code point above U+FFFF fits one wchar_t, so only UTF-16
    // wide text needs the pair.
    if (kWideIsUtf16 && NeedsSurrogatePair(c)) {
        text.push_back(static_cast<wchar_t>(HighSurrogateOf(c)));
        text.push_back(static_cast<wchar_t>(LowSurrogateOf(c)));
        return;
    }
    text.push_back(static_cast<wchar_t>(c));
}

std::u16string WideToUtf16(std::wstring_view text)
{
    std::u16string units;
    units.reserve(text.size());
    for (const wchar_t c : text) {
        const std::uint32_t value = WideValue(c);
        if (kWideIsUtf16) {
            units.push_back(static_cast<char16_t>(value));
        } else if (NeedsSurrogatePair(value)) {
            units.push_back(HighSurrogateOf(value));
            units.push_back(LowSurrogateOf(value));
        } else {
            // Values past U+10FFFF are not Unicode and become U+FFFD.
            units.push_back(static_cast<char16_t>(value > 0x10FFFF ? kReplacementCharacter : value));
        }
    }
    return units;
}

std::wstring Utf16LeToWide(const std::uint8_t* bytes, std::size_t byteCount)
{
    const std::size_t units = byteCount / 2;
    std::wstring text;
    text.reserve(units);
    DecodeUtf16(
        units, [bytes](std::size_t i) { return ReadLe16(bytes + 2 * i); }, [&text](wchar_t c) { text.push_back(c); });
    return text;
}

std::vector<std::uint8_t> WideToUtf16Le(std::wstring_view text)
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() * 2);
    for (const char16_t unit : WideToUtf16(text)) {
        AppendLe16(bytes, unit);
    }
    return bytes;
}

}  // namespace sys
