// The part of another process's memory that holds its command line, in the 32-bit
// layout the engine reads: the basic information names the environment block, the
// environment block names the process parameters, the parameters describe the
// command line's UTF-16 text. System layers that have no such memory (Linux, the
// fake) present a process through one of these images.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

#include "platform/Types.h"

namespace sys {

struct ProcessImageLayout {
    // The basic information block: six 32-bit values, the second the environment
    // block's address.
    static constexpr ULONG kBasicInformationSize = 24;
    static constexpr std::size_t kEnvironmentBlockAddressOffset = 4;
    // Where the environment block was before it moved; used when it cannot be learnt.
    static constexpr ADDRESS32 kDefaultEnvironmentBlock = 0x7ffdf000;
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

// A sparse 32-bit address space made of regions; a read copies what is readable
// from its address on and stops at the first byte no region holds.
class CProcessImage {
public:
    // Where WithCommandLine puts things: the environment block lies elsewhere than the
    // default address, as on every system since address randomisation.
    static constexpr ADDRESS32 kEnvironmentBlock = 0x7ffd5000;
    static constexpr ADDRESS32 kParameters = 0x00020000;
    static constexpr std::size_t kParametersRegionSize = 0x2a0;
    static constexpr ADDRESS32 kCommandLineText = kParameters + kParametersRegionSize;

    // The image of a process started with this command line: the text in UTF-16 with a
    // terminator, its length without and its maximum length with the terminator.
    static CProcessImage WithCommandLine(std::wstring_view commandLine);

    // Makes the bytes from address on readable, replacing what they overlap.
    void Write(ADDRESS32 address, const std::vector<std::uint8_t>& bytes);
    void WriteU16(ADDRESS32 address, std::uint16_t value);
    void WriteU32(ADDRESS32 address, std::uint32_t value);
    // Makes the bytes from address on, count of them, unreadable.
    void Unmap(ADDRESS32 address, std::size_t count);

    // Copies up to size readable bytes from address on; returns how many.
    std::size_t Read(ADDRESS32 address, void* buffer, std::size_t size) const;

    // The address the basic information block reports.
    ADDRESS32 EnvironmentBlock() const { return m_environmentBlock; }
    void SetEnvironmentBlock(ADDRESS32 address) { m_environmentBlock = address; }

private:
    // Non-overlapping regions by start address; 64-bit keys so a region may end at 4 GiB.
    std::map<std::uint64_t, std::vector<std::uint8_t>> m_regions;
    ADDRESS32 m_environmentBlock = ProcessImageLayout::kDefaultEnvironmentBlock;
};

// The basic information block of the native query for a process: still running,
// normal priority, its ids, and the address of its environment block.
std::array<std::uint8_t, ProcessImageLayout::kBasicInformationSize> BasicInformation(
    DWORD processId, DWORD parentProcessId, ADDRESS32 environmentBlock = CProcessImage::kEnvironmentBlock);

}  // namespace sys
