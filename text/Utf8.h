// SPDX-License-Identifier: GPL-2.0-or-later
// UTF-8 to wide text and back, for wide text of either width (UTF-16 on Windows,
// UTF-32 elsewhere).
#pragma once

#include <string>
#include <string_view>

namespace sys {

// Bytes that do not form a valid sequence become U+FFFD, one per bad byte.
std::wstring Utf8ToWide(std::string_view bytes);

// A lone surrogate, or a value outside Unicode, becomes "?".
std::string WideToUtf8(std::wstring_view text);

// Appends the UTF-8 bytes of one character, which must be a Unicode scalar value.
void AppendUtf8(std::string& out, char32_t c);

}  // namespace sys
