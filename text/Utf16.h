// SPDX-License-Identifier: GPL-2.0-or-later
// UTF-16: the surrogates that carry characters beyond U+FFFF, and little-endian bytes,
// as another process or a file holds its texts, to wide text and back, for wide text
// of either width.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace sys {

constexpr char32_t kReplacementCharacter = 0xFFFD;
constexpr bool kWideIsUtf16 = sizeof(wchar_t) == 2;

constexpr bool IsHighSurrogate(std::uint32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

constexpr bool IsLowSurrogate(std::uint32_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

constexpr bool IsSurrogate(std::uint32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDFFF;
}

// A character that UTF-16 writes as a pair of surrogates.
constexpr bool NeedsSurrogatePair(std::uint32_t value)
{
    return value >= 0x10000 && value <= 0x10FFFF;
}

// How many elements of text to keep so that it takes at most maxUnits UTF-16 units:
// a character above U+FFFF counts as two (a surrogate pair where wide text is UTF-16,
// one element where it is UTF-32), and a pair is never split.
constexpr std::size_t Utf16CutLength(std::wstring_view text, std::size_t maxUnits)
{
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto value = static_cast<std::uint32_t>(text[i]);
        std::size_t width = NeedsSurrogatePair(value) ? 2 : 1;
        std::size_t elements = 1;
        if (IsHighSurrogate(value) && i + 1 < text.size() && IsLowSurrogate(static_cast<std::uint32_t>(text[i + 1]))) {
            width = 2;
            elements = 2;
        }
        if (units + width > maxUnits) {
            return i;
        }
        units += width;
        i += elements - 1;
    }
    return text.size();
}

constexpr char32_t CombineSurrogates(std::uint32_t high, std::uint32_t low)
{
    return static_cast<char32_t>(0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00));
}

constexpr char16_t HighSurrogateOf(std::uint32_t value)
{
    return static_cast<char16_t>(0xD800 + ((value - 0x10000) >> 10));
}

constexpr char16_t LowSurrogateOf(std::uint32_t value)
{
    return static_cast<char16_t>(0xDC00 + ((value - 0x10000) & 0x3FF));
}

// The value of a wide character, without the sign some builds give wchar_t.
constexpr std::uint32_t WideValue(wchar_t c)
{
    return static_cast<std::make_unsigned_t<wchar_t>>(c);
}

// The character of wide text at i, a surrogate pair taken together where wide text
// is UTF-16; i moves past it. A lone surrogate is returned as it is.
char32_t NextCharacter(std::wstring_view text, std::size_t& i);

// Appends a character to wide text, as a surrogate pair where wide text is UTF-16 and
// the character needs one.
void AppendCharacter(std::wstring& text, char32_t c);

// Decodes count UTF-16 units, unitAt(i) giving the i-th, into wide characters handed
// to emit. Where wide text is UTF-16 the units pass as they are; otherwise a pair
// becomes one character and a lone surrogate U+FFFD.
template <typename UnitAt, typename Emit>
void DecodeUtf16(std::size_t count, UnitAt unitAt, Emit emit)
{
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t unit = unitAt(i);
        if constexpr (kWideIsUtf16) {
            emit(static_cast<wchar_t>(unit));
        } else {
            if (IsHighSurrogate(unit) && i + 1 < count) {
                const std::uint32_t next = unitAt(i + 1);
                if (IsLowSurrogate(next)) {
                    emit(static_cast<wchar_t>(CombineSurrogates(unit, next)));
                    ++i;
                    continue;
                }
            }
            emit(static_cast<wchar_t>(IsSurrogate(unit) ? kReplacementCharacter : unit));
        }
    }
}

// Wide text as UTF-16 units. Where wide text is 32 bits wide a character beyond
// U+10FFFF, which no UTF encodes, becomes U+FFFD.
std::u16string WideToUtf16(std::wstring_view text);

// Decodes whole 16-bit units only; a trailing odd byte is ignored. A lone surrogate
// becomes U+FFFD where wide text is 32 bits wide, and is kept as it is otherwise.
std::wstring Utf16LeToWide(const std::uint8_t* bytes, std::size_t byteCount);

// Encodes without a terminator.
std::vector<std::uint8_t> WideToUtf16Le(std::wstring_view text);

}  // namespace sys
