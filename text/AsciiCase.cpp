// SPDX-License-Identifier: GPL-2.0-or-later
#include "text/AsciiCase.h"

namespace sys {

// Only A to Z change, so the length stays the same and non-ASCII units, surrogates included, pass
// through unchanged.
std::wstring AsciiLower(std::wstring_view text)
{
    std::wstring lower(text);
    for (wchar_t& c : lower) {
        c = AsciiLower(c);
    }
    return lower;
}

std::wstring AsciiUpper(std::wstring_view text)
{
    std::wstring upper(text);
    for (wchar_t& c : upper) {
        c = AsciiUpper(c);
    }
    return upper;
}

bool StartsWithIgnoringAsciiCase(std::wstring_view text, std::wstring_view prefix)
{
    // The size check comes first, so substr never yields less than the prefix; an empty prefix
    // matches any text.
    return text.size() >= prefix.size() && EqualsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace sys
