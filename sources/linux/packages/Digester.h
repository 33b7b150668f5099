// SPDX-License-Identifier: GPL-2.0-or-later
// A digest taken of bytes given piece by piece.
#pragma once

#include <cstddef>
#include <string>

namespace sys {

class CDigester {
public:
    virtual ~CDigester() = default;
    virtual void Update(const void* data, std::size_t size) = 0;
    // The digest of all bytes given, in lowercase hex; the digester is then spent.
    virtual std::string HexDigest() = 0;
};

}  // namespace sys
