// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/linux/AccountSid.h"

#include <cstring>
#include <initializer_list>

#include "text/LittleEndian.h"

namespace sys {

namespace {

constexpr std::uint8_t kNtAuthority = 5;
constexpr std::uint32_t kLocalSystemRid = 18;
constexpr std::uint8_t kUnixAuthority = 22;
constexpr std::uint32_t kUnixUserRid = 1;

std::vector<std::uint8_t> MakeSid(std::uint8_t authority, std::initializer_list<std::uint32_t> subAuthorities)
{
    // Eight header bytes and four per sub-authority: {1, 1000} gives 16 bytes.
    std::vector<std::uint8_t> sid(8 + 4 * subAuthorities.size(), 0);
    sid[0] = 1;  // revision
    sid[1] = static_cast<std::uint8_t>(subAuthorities.size());
    // Bytes 2 to 6, the upper part of the authority, stay zero.
    sid[7] = authority;  // 48-bit authority, big-endian
    std::size_t at = 8;
    for (std::uint32_t value : subAuthorities) {
        WriteLe32(sid.data() + at, value);
        at += 4;
    }
    return sid;
}

std::uint32_t SubAuthority(const std::uint8_t* sid, std::size_t index)
{
    return ReadLe32(sid + 8 + 4 * index);
}

}  // namespace

std::vector<std::uint8_t> SidOfUid(uid_t uid)
{
    // uid 0 gives S-1-5-18, 12 bytes.
    if (uid == 0) {
        return MakeSid(kNtAuthority, {kLocalSystemRid});
    }
    // uid 1000 gives S-1-22-1-1000.
    return MakeSid(kUnixAuthority, {kUnixUserRid, static_cast<std::uint32_t>(uid)});
}

bool UidOfSid(const void* sid, std::size_t size, uid_t& uid)
{
    if (sid == nullptr || size < 8) {
        return false;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(sid);
    const std::size_t count = bytes[1];
    // The size is checked against the stated count before any sub-authority is read.
    if (bytes[0] != 1 || size < 8 + 4 * count) {
        return false;
    }
    static const std::uint8_t kZeroPrefix[5] = {};
    // Only authorities that fit in the last byte pass, as MakeSid writes them.
    if (std::memcmp(bytes + 2, kZeroPrefix, 5) != 0) {
        return false;
    }
    if (bytes[7] == kNtAuthority && count == 1 && SubAuthority(bytes, 0) == kLocalSystemRid) {
        uid = 0;
        return true;
    }
    if (bytes[7] == kUnixAuthority && count == 2 && SubAuthority(bytes, 0) == kUnixUserRid) {
        uid = static_cast<uid_t>(SubAuthority(bytes, 1));
        return true;
    }
    // Any other identifier, even a well-formed one, gives false and leaves uid as it was.
    return false;
}

}  // namespace sys
