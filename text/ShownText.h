// SPDX-License-Identifier: GPL-2.0-or-later
// Text from outside (a process name, a command line, a file's description) as a report
// shows it: control characters (C0 but the tab, DEL, C1) become "?", as ps shows them,
// so that nothing from outside can break a line, move the cursor, change colours or
// set a terminal's title.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sys {

constexpr bool IsControlCharacter(wchar_t c)
{
    const auto value = static_cast<std::uint32_t>(c);
    return (value < 0x20 && c != L'\t') || (value >= 0x7F && value <= 0x9F);
}

// Appends text with its control characters shown as "?".
void AppendShown(std::wstring& out, std::wstring_view text);

}  // namespace sys
