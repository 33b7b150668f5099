// SPDX-License-Identifier: GPL-2.0-or-later
// Security identifiers for user ids, as a process token hands them out: uid 0 is the
// local system account (S-1-5-18), every other uid S-1-22-1-<uid>, the form Unix
// users take among Windows identifiers.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sys {

std::vector<std::uint8_t> SidOfUid(uid_t uid);

// The uid of a security identifier made by SidOfUid; false for any other. Reads no
// more than size bytes.
bool UidOfSid(const void* sid, std::size_t size, uid_t& uid);

}  // namespace sys
