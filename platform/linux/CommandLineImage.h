// SPDX-License-Identifier: GPL-2.0-or-later
// The process image through which a Linux process's command line reaches the engine:
// the text of /proc/PID/cmdline in the layout a 32-bit process holds it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/ProcessImage.h"
#include "platform/Types.h"

namespace sys {

// The command line's length field counts bytes in 16 bits and leaves room for the
// terminator: at most this many UTF-16 units.
constexpr std::size_t kMaxCommandLineUnits = 0xfffc / 2;

// The image of a command line: cut to whole characters that fit the length field (a
// surrogate pair is never split). An empty command line, as of a kernel thread or a
// zombie, has a maximum length of 0: the process holds none.
CProcessImage CommandLineImage(std::wstring_view commandLine);

}  // namespace sys
