// SPDX-License-Identifier: GPL-2.0-or-later
// Milliseconds of a monotonic clock, for answers that serve for a moment. The
// classes that keep such answers take the clock as a function, so that tests can
// move time on.
#pragma once

#include <cstdint>
#include <functional>

namespace sys {

using MillisecondClock = std::function<std::uint64_t()>;

std::uint64_t MonotonicMilliseconds();

}  // namespace sys
