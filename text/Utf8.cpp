// SPDX-License-Identifier: GPL-2.0-or-later
#include "text/Utf8.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "text/Utf16.h"

namespace sys {

namespace {

// The length of the valid sequence that starts at bytes[i], and its value; 0 when
// the byte there does not start one.
std::size_t DecodeOne(std::string_view bytes, std::size_t i, char32_t& value)
{
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    if (b0 < 0x80) {
        value = b0;
        return 1;
    }
    std::size_t length;
    char32_t minimum;
    // 0xC0 and 0xC1 are not leads because any value they start fits in one byte, 0xF5 and above
    // would start only values past U+10FFFF, and continuation bytes 0x80 to 0xBF fall to the last
    // branch.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        value = b0 & 0x1F;
        minimum = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        value = b0 & 0x0F;
        minimum = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        value = b0 & 0x07;
        minimum = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is rejected; i is below the size here, so the
    // subtraction cannot wrap.
    if (bytes.size() - i < length) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(bytes[i + k]);
        if ((b & 0xC0) != 0x80) {
            return 0;
        }
        // Each continuation byte adds six low bits: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
        value = (value << 6) | (b & 0x3F);
    }
    // Rejects overlong forms such as E0 80 80 (value 0, below 0x800), F4 90 80 80 (0x110000, past
    // U+10FFFF) and encoded surrogates such as ED A0 80 (0xD800).
    if (value < minimum || value > 0x10FFFF || IsSurrogate(value)) {
        return 0;
    }
    return length;
}

// How many code units at the start are ASCII. Most texts here (paths, names, command
// lines) are ASCII throughout, and an ASCII run is converted in one step, not unit by
// unit.
template <typename Unit>
std::size_t AsciiPrefix(std::basic_string_view<Unit> text)
{
    std::size_t i = 0;
    // Each unit is made unsigned before widening, so a signed char byte 0xE9 compares as 233 and
    // ends the prefix.
    while (i < text.size() && static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<Unit>>(text[i])) < 0x80) {
        ++i;
    }
    return i;
}

}  // namespace

void AppendUtf8(std::string& out, char32_t c)
{
    // The branch follows the value's size; U+20AC takes the three-byte form E2 82 AC. Nothing here
    // screens surrogates or values past U+10FFFF; WideToUtf8 does that before calling.
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::wstring Utf8ToWide(std::string_view bytes)
{
    std::size_t i = AsciiPrefix(bytes);
    std::wstring out(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(i));
    if (i == bytes.size()) {
        return out;
    }
    // Each byte yields at most one element: a bad byte one U+FFFD, a four-byte sequence at most
    // two surrogates.
    out.reserve(bytes.size());
    while (i < bytes.size()) {
        // ASCII, most of every text here, is taken as it is.
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            out.push_back(static_cast<wchar_t>(bytes[i]));
            ++i;
            continue;
        }
        char32_t value = 0;
        const std::size_t length = DecodeOne(bytes, i, value);
        // Only one byte is skipped on failure, so decoding resumes at the next byte: E2 82 41
        // gives U+FFFD, U+FFFD, then A.
        if (length == 0) {
            AppendCharacter(out, kReplacementCharacter);
            ++i;
        } else {
            AppendCharacter(out, value);
            i += length;
        }
    }
    return out;
}

std::string WideToUtf8(std::wstring_view text)
{
    std::size_t i = AsciiPrefix(text);
    std::string out;
    out.reserve(text.size());
    out.resize(i);
    for (std::size_t k = 0; k < i; ++k) {
        out[k] = static_cast<char>(text[k]);
    }
    while (i < text.size()) {
        if (static_cast<std::uint32_t>(text[i]) < 0x80) {
            out.push_back(static_cast<char>(text[i]));
            ++i;
            continue;
        }
        // NextCharacter joins a surrogate pair where wide text is UTF-16, so only an unpaired
        // surrogate becomes '?'; where wchar_t is 32 bits, values past U+10FFFF do too.
        const char32_t c = NextCharacter(text, i);
        if (IsSurrogate(c) || c > 0x10FFFF) {
            out.push_back('?');
        } else {
            AppendUtf8(out, c);
        }
    }
    return out;
}

}  // namespace sys
