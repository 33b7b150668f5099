// SPDX-License-Identifier: GPL-2.0-or-later
// What a package database records of a file it owns, to check the file against: who
// owns it and the digest it had when installed. UTF-8.
#pragma once

#include <cstdint>
#include <string>

namespace sys {

// Digest algorithms by the numbers rpm records them by (OpenPGP's): dpkg's md5sums are
// MD5, rpm's file digests MD5 or, these days, SHA-256.
constexpr std::uint32_t kDigestMd5 = 1;
constexpr std::uint32_t kDigestSha256 = 8;

struct PackageRecord {
    std::string package;          // the owner's name; empty when no database could be read
    std::uint32_t algorithm = 0;  // of digest
    std::string digest;           // lowercase hex; empty when failure says why there is none
    std::string failure;          // in plain words, to follow "could not be checked: "
};

}  // namespace sys
