// SPDX-License-Identifier: GPL-2.0-or-later
// Whether a process's executable is the file its maker shipped: one vocabulary for
// every system.
//
//   Verified    Windows: an Authenticode signature that verifies, from the file or from
//               a system catalog. Linux: the file has the digest its package recorded.
//   Tampered    Windows: a signature that does not match the file. Linux: the digest
//               differs from the package's.
//   Unverified  Windows: no signature, or a signer whose chain is not trusted. Linux: no
//               package owns the file.
//   Unknown     the check could not be made (the file is gone, access was denied, the
//               package database could not be read).
#pragma once

#include <cstdint>
#include <string>

enum class AuthenticityState : std::uint8_t { Verified, Tampered, Unverified, Unknown };

// What the verdict rests on; None where no check could be made.
enum class AuthenticitySource : std::uint8_t { None, Authenticode, Catalog, Package };

struct Authenticity {
    AuthenticityState state = AuthenticityState::Unknown;
    AuthenticitySource source = AuthenticitySource::None;
    // Who vouches: the signer's simple display name, or the package's name; empty
    // where nobody does.
    std::wstring by;
    // Why the file is not verified, in the words the report shows: "not from a
    // package", "differs from package NAME", "unsigned", "signature does not match the
    // file", "signer not trusted", or "could not be checked: WHY". Empty when verified.
    std::wstring reason;

    bool operator==(const Authenticity&) const = default;
};
