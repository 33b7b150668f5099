// SPDX-License-Identifier: GPL-2.0-or-later
// /proc/PID/stat and /proc/stat on arbitrary text: the stat line's fields, the name a
// process snapshot shows from them, the boot time, and a directory entry as an id.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "sources/linux/procfs/ProcFsParsers.h"

namespace procfs = sys::procfs;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fuzz::CHeapPeak heap;
    // A copy of exactly the input's size, so reading past it is caught.
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string_view text(bytes);

    procfs::ProcStat stat;
    if (procfs::ParseStat(text, stat)) {
        // The name is what stands between the first " (" and the last ")".
        const std::size_t open = text.find(" (");
        FUZZ_CHECK(open != std::string_view::npos);
        FUZZ_CHECK(text.substr(open + 2, stat.comm.size()) == stat.comm);
        FUZZ_CHECK(text[open + 2 + stat.comm.size()] == ')');
        FUZZ_CHECK(text.rfind(')') == open + 2 + stat.comm.size());
        // A snapshot names it by its name, or by a part of the executable or the
        // command line it was given.
        const std::string_view half = text.substr(0, size / 2);
        for (const bool known : {false, true}) {
            const std::string name = procfs::SnapshotName(stat, known, half, text.substr(size / 2));
            FUZZ_CHECK(name == "[" + stat.comm + "]" || name == stat.comm || text.find(name) != std::string_view::npos);
        }
    }

    std::uint64_t bootTime = 0;
    if (procfs::ParseBootTime(text, bootTime)) {
        FUZZ_CHECK(text.find("btime ") != std::string_view::npos);
    }

    std::uint32_t pid = 0;
    if (procfs::ParseProcessId(text, pid)) {
        FUZZ_CHECK(pid != 0);
        FUZZ_CHECK(text.find_first_not_of("0123456789") == std::string_view::npos);
    }
    heap.CheckBound();
    return 0;
}
