// SPDX-License-Identifier: GPL-2.0-or-later
// Wide text as UTF-8 for the machine-readable reports. Nothing is dropped: a code unit
// that is no character (a lone UTF-16 surrogate, a value beyond Unicode) becomes
// U+FFFD, as bytes that did not decode already are when the text is read.
#pragma once

#include <string>
#include <string_view>

std::string MachineUtf8(std::wstring_view text);
