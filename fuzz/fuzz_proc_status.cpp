// SPDX-License-Identifier: GPL-2.0-or-later
// /proc/PID/status on arbitrary text: the owner and the working set sizes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "sources/linux/procfs/ProcFsParsers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fuzz::CHeapPeak heap;
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    sys::procfs::ProcStatus status;
    status.peakResidentBytes = 7;  // a failed parse leaves the record as it was
    if (sys::procfs::ParseStatus(bytes, status)) {
        FUZZ_CHECK(status.hasUid);
        FUZZ_CHECK(bytes.find("Uid:") != std::string::npos);
        if (status.hasMemory) {
            FUZZ_CHECK(status.peakResidentBytes % 1024 == 0 && status.residentBytes % 1024 == 0);
        } else {
            FUZZ_CHECK(status.peakResidentBytes == 0 && status.residentBytes == 0);
        }
    } else {
        FUZZ_CHECK(status.peakResidentBytes == 7 && !status.hasUid);
    }
    heap.CheckBound();
    return 0;
}
