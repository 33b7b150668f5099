// SPDX-License-Identifier: GPL-2.0-or-later
// /proc/PID/cmdline on arbitrary bytes: the command line as ps joins it, and its first
// argument, neither holding a NUL.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "sources/linux/procfs/ProcFsParsers.h"
#include "text/Utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fuzz::CHeapPeak heap;
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    const std::string joined = sys::procfs::JoinCommandLine(bytes);
    FUZZ_CHECK(joined.size() <= size);
    FUZZ_CHECK(joined.find('\0') == std::string::npos);
    const std::string_view first = sys::procfs::FirstArgument(bytes);
    FUZZ_CHECK(std::string_view(bytes).substr(0, first.size()) == first);
    FUZZ_CHECK(first.find('\0') == std::string_view::npos);

    // Whatever bytes it holds, the wide text has no NUL either.
    FUZZ_CHECK(sys::Utf8ToWide(joined).find(L'\0') == std::wstring::npos);
    heap.CheckBound();
    return 0;
}
