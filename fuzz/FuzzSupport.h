// SPDX-License-Identifier: GPL-2.0-or-later
// What every fuzz target shares: a check that stops the run where a property fails,
// and the heap one input may need.
#pragma once

#include <cstddef>

namespace fuzz {

// Stops the run, so that libFuzzer keeps the input, when a property does not hold.
#define FUZZ_CHECK(condition) ::fuzz::CheckThat((condition), #condition, __FILE__, __LINE__)
void CheckThat(bool condition, const char* what, const char* file, int line);

// The most heap one input of at most 64 KiB may hold at a time, the target's own
// lists included.
constexpr std::size_t kHeapBoundBytes = std::size_t{32} << 20;

// Counts the heap held during one input: the highest amount of live allocated bytes
// above what was live when it was made. One at a time.
class CHeapPeak {
public:
    CHeapPeak();
    ~CHeapPeak();
    CHeapPeak(const CHeapPeak&) = delete;
    CHeapPeak& operator=(const CHeapPeak&) = delete;

    std::size_t Bytes() const;
    // Stops the run when the peak went past the bound.
    void CheckBound(std::size_t bound = kHeapBoundBytes) const;
};

}  // namespace fuzz
