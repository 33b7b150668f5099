// SPDX-License-Identifier: GPL-2.0-or-later
// Processes as the double presents them: an address space that holds a command line
// where the engine looks for it (ProcessImageLayout.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

#include "platform/ProcessImageLayout.h"
#include "text/LittleEndian.h"

namespace sys {

// A sparse address space of 32 or 64 bits made of regions; a read copies what is
// readable from its address on and stops at the first byte no region holds.
class CProcessImage {
public:
    // Where WithCommandLine puts things: the environment block lies elsewhere than the
    // default address, as on every system since address randomisation.
    static constexpr ADDRESS32 kEnvironmentBlock = 0x7ffd5000;
    static constexpr ADDRESS32 kParameters = 0x00020000;
    static constexpr std::size_t kParametersRegionSize = 0x2a0;
    static constexpr ADDRESS32 kCommandLineText = kParameters + kParametersRegionSize;
    // Where WithCommandLine64 puts things: above 4 GiB and with bits set in both
    // halves, so that an address cut to 32 bits or read at the wrong offset misses.
    static constexpr std::uint64_t kEnvironmentBlock64 = 0x000000d34a5f1000;
    static constexpr std::uint64_t kParameters64 = 0x000002a17c300000;
    static constexpr std::size_t kParametersRegionSize64 = 0x400;
    static constexpr std::uint64_t kCommandLineText64 = kParameters64 + kParametersRegionSize64;

    // An empty address space of addressBits (32 or 64) bits.
    explicit CProcessImage(unsigned addressBits = 32) : m_addressBits(addressBits) {}

    // The image of a 32-bit process started with this command line: the text in UTF-16
    // with a terminator, its length without and its maximum length with the
    // terminator. It is what the fake presents every process as,
    // so on a 64-bit build the native query reports it as a WOW64 process.
    static CProcessImage WithCommandLine(std::wstring_view commandLine);
    // The same as a 64-bit process holds it: reported as no WOW64 process.
    static CProcessImage WithCommandLine64(std::wstring_view commandLine);
    // The image of a process of the build's own pointer size, not a WOW64 process.
    static CProcessImage NativeWithCommandLine(std::wstring_view commandLine);

    // Makes the bytes from address on readable, replacing what they overlap; what lies
    // beyond the top of the address space is dropped.
    void Write(std::uint64_t address, const std::vector<std::uint8_t>& bytes);
    void WriteU16(std::uint64_t address, std::uint16_t value);
    void WriteU32(std::uint64_t address, std::uint32_t value);
    void WriteU64(std::uint64_t address, std::uint64_t value);
    // Makes the bytes from address on, count of them, unreadable.
    void Unmap(std::uint64_t address, std::size_t count);

    // Copies up to size readable bytes from address on; returns how many.
    std::size_t Read(std::uint64_t address, void* buffer, std::size_t size) const;

    unsigned AddressBits() const { return m_addressBits; }

    // The address the basic information block reports: the environment block in the
    // image's own layout.
    std::uint64_t EnvironmentBlock() const { return m_environmentBlock; }
    void SetEnvironmentBlock(std::uint64_t address) { m_environmentBlock = address; }
    // What the native query reports to a 64-bit caller as the process's WOW64
    // information: the 32-bit environment block of a 32-bit process, 0 for a 64-bit one
    // (Wine 8 reports 1 instead, its 32-bit block in the page after the 64-bit one).
    std::uint64_t Wow64EnvironmentBlock() const { return m_wow64EnvironmentBlock; }
    void SetWow64EnvironmentBlock(std::uint64_t address) { m_wow64EnvironmentBlock = address; }

private:
    std::uint64_t End() const;
    void WriteBytes(std::uint64_t address, const std::uint8_t* bytes, std::size_t size);
    // Write for a block made for the purpose: kept as it is, not copied.
    void Place(std::uint64_t address, std::vector<std::uint8_t>&& bytes);

    unsigned m_addressBits;
    // Non-overlapping regions by start address.
    std::map<std::uint64_t, std::vector<std::uint8_t>> m_regions;
    std::uint64_t m_environmentBlock = ProcessImageLayout::kDefaultEnvironmentBlock;
    std::uint64_t m_wow64EnvironmentBlock = 0;
};

// The basic information block of the native query for a process, in a layout's
// pointer-sized values: still running, normal priority, its ids, and the address of
// its environment block.
template <typename Layout = ProcessImageLayout>
std::array<std::uint8_t, Layout::kBasicInformationSize> BasicInformation(
    DWORD processId, DWORD parentProcessId, std::uint64_t environmentBlock = CProcessImage::kEnvironmentBlock)
{
    const std::uint64_t values[6] = {0x103, environmentBlock, 1, 8, processId, parentProcessId};
    std::array<std::uint8_t, Layout::kBasicInformationSize> block = {};
    for (std::size_t i = 0; i < 6; ++i) {
        std::uint8_t* at = block.data() + i * Layout::kAddressSize;
        if constexpr (Layout::kAddressSize == 8) {
            WriteLe64(at, values[i]);
        } else {
            WriteLe32(at, static_cast<std::uint32_t>(values[i]));
        }
    }
    return block;
}

}  // namespace sys
