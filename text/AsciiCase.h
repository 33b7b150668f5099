// SPDX-License-Identifier: GPL-2.0-or-later
// Case folding of the ASCII letters only. The names the program compares without
// regard to case (recognition fragments, library and environment names, version
// resource keys, directory prefixes) are ASCII on the side it knows, so folding other
// letters could only make a name match by accident, and would depend on the locale.
#pragma once

#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>

namespace sys {

template <std::integral Char>
constexpr Char AsciiLower(Char c)
{
    return c >= Char('A') && c <= Char('Z') ? static_cast<Char>(c - Char('A') + Char('a')) : c;
}

template <std::integral Char>
constexpr Char AsciiUpper(Char c)
{
    return c >= Char('a') && c <= Char('z') ? static_cast<Char>(c - Char('a') + Char('A')) : c;
}

std::wstring AsciiLower(std::wstring_view text);
std::wstring AsciiUpper(std::wstring_view text);

template <typename Char>
constexpr bool EqualsIgnoringAsciiCase(std::basic_string_view<Char> a, std::basic_string_view<Char> b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) {
            return false;
        }
    }
    return true;
}

// Whether text begins with prefix, ASCII case ignored.
bool StartsWithIgnoringAsciiCase(std::wstring_view text, std::wstring_view prefix);

}  // namespace sys
