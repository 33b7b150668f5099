// SPDX-License-Identifier: GPL-2.0-or-later
// The Windows language identifier of a POSIX locale name: what a PE file's version
// resource tags its translations with.
#pragma once

#include <cstdint>
#include <string_view>

namespace sys {

// "de_DE.UTF-8@euro" -> 0x0407. A language whose country is not listed takes the
// language's main country; anything unknown (C, POSIX, empty) is 0x0409.
std::uint16_t LanguageIdOfLocale(std::string_view locale);

// The user's locale for messages, as the C library would choose it from the
// environment: LC_ALL, then LC_MESSAGES, then LANG.
std::string_view UserMessagesLocale();

}  // namespace sys
