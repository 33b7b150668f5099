// SPDX-License-Identifier: GPL-2.0-or-later
#include "fuzz/FuzzSupport.h"

#include <sanitizer/allocator_interface.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// AddressSanitizer holds freed memory back (256 MB by default) to catch a later use of
// it. A fuzz run frees all it allocates for each input, so that quarantine fills up
// and stays full: it, not the code under test, was the 450 MB a run of the emulation
// input target reached. 32 MB holds more than one input of at most 64 KiB frees, so
// a use after free within an input is still caught.
extern "C" const char* __asan_default_options()
{
    return "quarantine_size_mb=32";
}

namespace fuzz {

namespace {

// Live bytes since the hooks were installed; frees of older blocks may take it below 0.
std::atomic<std::int64_t> g_live{0};
std::atomic<std::int64_t> g_peak{0};
std::atomic<bool> g_counting{false};

void OnAllocate(const volatile void*, std::size_t size)
{
    const std::int64_t live = g_live.fetch_add(static_cast<std::int64_t>(size), std::memory_order_relaxed) +
                              static_cast<std::int64_t>(size);
    if (g_counting.load(std::memory_order_relaxed)) {
        std::int64_t peak = g_peak.load(std::memory_order_relaxed);
        while (live > peak && !g_peak.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
        }
    }
}

void OnFree(const volatile void* block)
{
    const auto size = static_cast<std::int64_t>(__sanitizer_get_allocated_size(const_cast<const void*>(block)));
    g_live.fetch_sub(size, std::memory_order_relaxed);
}

const bool g_hooked = __sanitizer_install_malloc_and_free_hooks(OnAllocate, OnFree) != 0;

std::int64_t g_start = 0;

}  // namespace

void CheckThat(bool condition, const char* what, const char* file, int line)
{
    if (!condition) {
        std::fprintf(stderr, "%s:%d: property failed: %s\n", file, line, what);
        std::abort();
    }
}

CHeapPeak::CHeapPeak()
{
    FUZZ_CHECK(g_hooked);
    g_start = g_live.load(std::memory_order_relaxed);
    g_peak.store(g_start, std::memory_order_relaxed);
    g_counting.store(true, std::memory_order_relaxed);
}

CHeapPeak::~CHeapPeak()
{
    g_counting.store(false, std::memory_order_relaxed);
}

std::size_t CHeapPeak::Bytes() const
{
    const std::int64_t peak = g_peak.load(std::memory_order_relaxed) - g_start;
    return peak > 0 ? static_cast<std::size_t>(peak) : 0;
}

void CHeapPeak::CheckBound(std::size_t bound) const
{
    if (Bytes() > bound) {
        std::fprintf(stderr, "one input held %zu bytes of heap, more than %zu\n", Bytes(), bound);
        std::abort();
    }
}

}  // namespace fuzz
