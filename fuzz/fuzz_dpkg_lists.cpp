// SPDX-License-Identifier: GPL-2.0-or-later
// dpkg's status, diversions and file lists as arbitrary text: the readers may not
// crash, the hash taken while scanning each line must be the hash of its text, and one
// input's heap stays within the shared bound.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "sources/linux/packages/DpkgParsers.h"
#include "sources/linux/packages/PathHash.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fuzz::CHeapPeak heap;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const sys::DpkgPackage& package : sys::ParseDpkgStatus(text)) {
        if (package.name.empty() || sys::MaintainerName(package.maintainer).size() > package.maintainer.size()) {
            __builtin_trap();
        }
    }
    for (const sys::DpkgDiversion& diversion : sys::ParseDpkgDiversions(text)) {
        if (diversion.from.empty() || diversion.to.empty()) {
            __builtin_trap();
        }
    }
    const char* at = text.data();
    const char* const end = at + text.size();
    while (at < end) {
        std::uint64_t hash = 0;
        const std::size_t length = sys::HashLine(at, end, hash);
        if (length > static_cast<std::size_t>(end - at) || hash != sys::PathHash(std::string_view(at, length)) ||
            (at + length < end && at[length] != '\n')) {
            __builtin_trap();
        }
        at += length + 1;
    }
    heap.CheckBound();
    return 0;
}
