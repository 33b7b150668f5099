// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/linux/MonotonicClock.h"

#include <time.h>

namespace sys {

std::uint64_t MonotonicMilliseconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    // Seconds times 1000 plus nanoseconds over a million: tv_sec 5 and tv_nsec 250000000 give
    // 5250.
    return static_cast<std::uint64_t>(now.tv_sec) * 1000 + static_cast<std::uint64_t>(now.tv_nsec) / 1'000'000;
}

}  // namespace sys
