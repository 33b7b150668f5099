// SPDX-License-Identifier: GPL-2.0-or-later
// A 64-bit hash of a path, and the same hash taken while a line of a file list is
// scanned for its end: dpkg's lists hold some 10^5 lines, and finding each end and then
// hashing it costs twice the passes over the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace sys {

std::uint64_t PathHash(std::string_view path);

// Hashes the bytes from begin up to the first line feed or end, whichever comes first,
// as PathHash would the same bytes. Returns how many bytes that is (the line feed not
// counted). Reads nothing at or beyond end.
std::size_t HashLine(const char* begin, const char* end, std::uint64_t& hash);

}  // namespace sys
