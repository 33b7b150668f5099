// SPDX-License-Identifier: GPL-2.0-or-later
// The part of another process's memory that holds its command line: the basic
// information names the environment block, the environment block names the process
// parameters, the parameters describe the command line's UTF-16 text. The offsets
// depend on the process's pointer size; a 64-bit build reads a 64-bit process with the
// 64-bit layout and a 32-bit (WOW64) process through its 32-bit environment block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "platform/Types.h"

namespace sys {

// A 32-bit process.
struct ProcessImageLayout {
    static constexpr std::size_t kAddressSize = 4;
    // The basic information block: six 32-bit values, the second the environment
    // block's address.
    static constexpr ULONG kBasicInformationSize = 24;
    static constexpr std::size_t kEnvironmentBlockAddressOffset = 4;
    // Where the environment block was before it moved; used when it cannot be learnt.
    static constexpr std::uint64_t kDefaultEnvironmentBlock = 0x7ffdf000;
    // The environment block as far as it is read, and the parameters' address in it.
    static constexpr std::size_t kEnvironmentBlockSize = 20;
    static constexpr std::size_t kParametersAddressOffset = 16;
    // The parameters as far as they are read, and the command line's string in them:
    // length and maximum length in bytes, then the text's address.
    static constexpr std::size_t kParametersSize = 72;
    static constexpr std::size_t kCommandLineLengthOffset = 64;
    static constexpr std::size_t kCommandLineMaximumLengthOffset = 66;
    static constexpr std::size_t kCommandLineAddressOffset = 68;
};

// A 64-bit process: every address is 8 bytes and aligned to 8, so the string's text
// address follows its two lengths after 4 bytes of padding.
struct ProcessImageLayout64 {
    static constexpr std::size_t kAddressSize = 8;
    static constexpr ULONG kBasicInformationSize = 48;
    static constexpr std::size_t kEnvironmentBlockAddressOffset = 8;
    static constexpr std::uint64_t kDefaultEnvironmentBlock = 0x7fffffdf000;
    static constexpr std::size_t kEnvironmentBlockSize = 0x28;
    static constexpr std::size_t kParametersAddressOffset = 0x20;
    static constexpr std::size_t kParametersSize = 0x80;
    static constexpr std::size_t kCommandLineLengthOffset = 0x70;
    static constexpr std::size_t kCommandLineMaximumLengthOffset = 0x72;
    static constexpr std::size_t kCommandLineAddressOffset = 0x78;
};

// The layout of a process of the build's own pointer size.
using NativeProcessImageLayout =
    std::conditional_t<sizeof(void*) == 8, ProcessImageLayout64, ProcessImageLayout>;

}  // namespace sys
