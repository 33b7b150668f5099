// SPDX-License-Identifier: GPL-2.0-or-later
// /proc/PID/maps on arbitrary text (its first line standing for the executable's
// path): the module list is the executable, then each file mapped executable once.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "sources/linux/procfs/ProcFsParsers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fuzz::CHeapPeak heap;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string_view text(bytes);
    // The first line is the executable path and everything after its line feed is the maps text;
    // with no line feed, the whole input is the path and maps is empty.
    const std::size_t feed = text.find('\n');
    const std::string_view executable = text.substr(0, feed);
    const std::string_view maps = feed == std::string_view::npos ? std::string_view() : text.substr(feed + 1);

    // If this stale entry were kept, it would fail the checks below: it neither equals a non-empty
    // executable nor starts with '/'.
    std::vector<std::string> files = {"left over"};
    sys::procfs::CollectModuleFiles(maps, executable, files);

    std::size_t first = 0;
    if (!executable.empty()) {
        FUZZ_CHECK(!files.empty() && files.front() == executable);
        first = 1;
    }
    // Each maps line gives at most one file, and n line feeds make n+1 lines; the executable may
    // add one more.
    const std::size_t lines = static_cast<std::size_t>(std::count(maps.begin(), maps.end(), '\n')) + 1;
    FUZZ_CHECK(files.size() <= lines + first);
    // A set the same size as the list shows that no path appears twice.
    std::unordered_set<std::string> seen(files.begin(), files.end());
    FUZZ_CHECK(seen.size() == files.size());
    for (std::size_t i = first; i < files.size(); ++i) {
        FUZZ_CHECK(!files[i].empty() && files[i].front() == '/');
        FUZZ_CHECK(files[i].find('\n') == std::string::npos);
        FUZZ_CHECK(maps.find(files[i]) != std::string_view::npos);
        FUZZ_CHECK(!(files[i].starts_with("/memfd:") && files[i].ends_with(" (deleted)")));
    }
    heap.CheckBound();
    return 0;
}
