// SPDX-License-Identifier: GPL-2.0-or-later
// The path hash taken while scanning a list must equal the hash of the path alone, or
// a listed file is never found.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "sources/linux/packages/PathHash.h"

namespace sys {
namespace {

TEST(PathHash, ScanningALineGivesTheHashOfItsText)
{
    // Lines of every length around the eight-byte steps, each followed by a line feed
    // or by the end of the bytes, in a buffer of exactly that size.
    const std::string alphabet = "/usr/lib/x86_64-linux-gnu/libc.so.6";
    for (std::size_t length = 0; length <= alphabet.size(); ++length) {
        const std::string line = alphabet.substr(0, length);
        for (const bool lineFeed : {true, false}) {
            const std::string text = line + (lineFeed ? "\n/next/line\n" : "");
            auto bytes = std::make_unique<char[]>(text.size() + 1);
            text.copy(bytes.get(), text.size());
            std::uint64_t hash = 0;
            EXPECT_EQ(HashLine(bytes.get(), bytes.get() + text.size(), hash), length) << line;
            EXPECT_EQ(hash, PathHash(line)) << line << (lineFeed ? " with a line feed" : " at the end");
        }
    }
}

TEST(PathHash, PathsThatDifferAnywhereHashApart)
{
    const std::string base = "/usr/lib/x86_64-linux-gnu/libstdc++.so.6";
    const std::uint64_t hash = PathHash(base);
    for (std::size_t at = 0; at < base.size(); ++at) {
        std::string changed = base;
        changed[at] ^= 1;
        EXPECT_NE(PathHash(changed), hash) << at;
    }
    // Trailing zero bytes must not vanish into the zero padding of the last word.
    EXPECT_NE(PathHash(std::string("/usr/bin", 8)), PathHash(std::string("/usr/bin\0", 9)));
    EXPECT_NE(PathHash(""), PathHash(std::string(1, '\0')));
}

}  // namespace
}  // namespace sys
