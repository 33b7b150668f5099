// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/fake/FakeCodePage.h"

#include "text/Utf16.h"
#include "text/Utf8.h"

namespace sys {

// Converts wide text to and from the fake's 8-bit code pages. UTF-8 goes through WideToUtf8 and
// Utf8ToWide. Latin-1 maps each code point below 0x100 to the byte of the same value and every
// other character to "?".
std::string WideToFakeCodePage(FakeCodePage codePage, std::wstring_view text)
{
    if (codePage == FakeCodePage::Utf8) {
        return WideToUtf8(text);
    }
    std::string out;
    out.reserve(text.size());
    // A surrogate pair is one character, so it becomes one "?".
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = NextCharacter(text, i);
        out.push_back(c < 0x100 ? static_cast<char>(c) : '?');
    }
    return out;
}

std::wstring FakeCodePageToWide(FakeCodePage codePage, std::string_view bytes)
{
    if (codePage == FakeCodePage::Utf8) {
        return Utf8ToWide(bytes);
    }
    std::wstring out;
    out.reserve(bytes.size());
    // Every byte is a Latin-1 character, so decoding never fails; 0xE9 gives U+00E9.
    for (char b : bytes) {
        out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(b)));
    }
    return out;
}

}  // namespace sys
