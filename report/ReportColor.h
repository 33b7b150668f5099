// SPDX-License-Identifier: GPL-2.0-or-later
// The text colours of the report, as the system stores them: blue-green-red, red in
// the low byte. A view may hand back any 24-bit value, so the type admits others.
#pragma once

#include <cstdint>

enum class ReportColor : std::uint32_t {
    Black = 0x000000,
    Red = 0x0000FF,
    Green = 0x00C000,
    Blue = 0xFF0000,
    Orange = 0x0099FF,
    DarkYellow = 0x00C0C0,
};
