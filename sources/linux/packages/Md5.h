// SPDX-License-Identifier: GPL-2.0-or-later
// MD5 (RFC 1321), the digest dpkg records of every file it installs. Ours rather than a
// crypto library's: dpkg's machines need nothing else of one, and opening one costs
// every run that checks a file the time to load it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "sources/linux/packages/Digester.h"

namespace sys {

class CMd5 : public CDigester {
public:
    CMd5();

    void Update(const void* data, std::size_t size) override;
    // 32 lowercase hex digits.
    std::string HexDigest() override;

private:
    void Block(const unsigned char* block);

    std::array<std::uint32_t, 4> m_state;
    std::uint64_t m_length = 0;  // bytes given so far
    unsigned char m_pending[64] = {};
    std::size_t m_pendingSize = 0;
};

}  // namespace sys
