// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/fake/ProcessImage.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>

#include "text/LittleEndian.h"
#include "text/Utf16.h"

namespace sys {

namespace {

// The command line's text in UTF-16 with its terminator, and its length without: a
// UNICODE_STRING counts bytes in 16 bits, so a longer text is cut to whole units.
std::vector<std::uint8_t> CommandLineText(std::wstring_view commandLine, std::uint16_t& length)
{
    // Two bytes per UTF-16 unit, so a text of 40000 units gives 80000 bytes here, more than the
    // limit below.
    std::vector<std::uint8_t> text = WideToUtf16Le(commandLine);
    // 0xFFFC is even, so the cut keeps whole units, and the maximum length written later (length +
    // 2) stays within 16 bits: 65532 + 2 = 65534.
    const std::size_t limit = 0xFFFC;
    if (text.size() > limit) {
        text.resize(limit);
    }
    // The length is taken before the terminator is appended, so it counts the text alone.
    length = static_cast<std::uint16_t>(text.size());
    text.push_back(0);
    text.push_back(0);
    return text;
}

}  // namespace

CProcessImage CProcessImage::WithCommandLine(std::wstring_view commandLine)
{
    using L = ProcessImageLayout;
    std::uint16_t length = 0;
    std::vector<std::uint8_t> text = CommandLineText(commandLine, length);

    // A 32-bit space, so End is 0x100000000 and nothing at or above it is kept.
    CProcessImage image(32);
    // A 32-bit image reports the same block as its own and as its WOW64 block.
    image.SetEnvironmentBlock(kEnvironmentBlock);
    image.SetWow64EnvironmentBlock(kEnvironmentBlock);
    // The block is placed before its field is written, so that WriteU32 copies into it in place;
    // written the other way round, Place would unmap the pointer just written.
    image.Place(kEnvironmentBlock, std::vector<std::uint8_t>(0x250, 0));
    image.WriteU32(kEnvironmentBlock + L::kParametersAddressOffset, kParameters);
    // The parameters region is placed before its fields for the same reason as the environment
    // block.
    image.Place(kParameters, std::vector<std::uint8_t>(kParametersRegionSize, 0));
    image.WriteU16(kParameters + L::kCommandLineLengthOffset, length);
    // The maximum length also counts the two terminator bytes.
    image.WriteU16(kParameters + L::kCommandLineMaximumLengthOffset, static_cast<std::uint16_t>(length + 2));
    image.WriteU32(kParameters + L::kCommandLineAddressOffset, kCommandLineText);
    // The text starts right after the parameters region, so the two do not overlap and Place's
    // Unmap removes nothing already written.
    image.Place(kCommandLineText, std::move(text));
    return image;
}

CProcessImage CProcessImage::WithCommandLine64(std::wstring_view commandLine)
{
    using L = ProcessImageLayout64;
    std::uint16_t length = 0;
    std::vector<std::uint8_t> text = CommandLineText(commandLine, length);

    CProcessImage image(64);
    // The WOW64 block is left at its default of 0.
    image.SetEnvironmentBlock(kEnvironmentBlock64);
    image.Place(kEnvironmentBlock64, std::vector<std::uint8_t>(0x7c8, 0));
    image.WriteU64(kEnvironmentBlock64 + L::kParametersAddressOffset, kParameters64);
    image.Place(kParameters64, std::vector<std::uint8_t>(kParametersRegionSize64, 0));
    image.WriteU16(kParameters64 + L::kCommandLineLengthOffset, length);
    image.WriteU16(kParameters64 + L::kCommandLineMaximumLengthOffset, static_cast<std::uint16_t>(length + 2));
    image.WriteU64(kParameters64 + L::kCommandLineAddressOffset, kCommandLineText64);
    image.Place(kCommandLineText64, std::move(text));
    return image;
}

CProcessImage CProcessImage::NativeWithCommandLine(std::wstring_view commandLine)
{
    // Chosen at compile time by pointer size; only the taken branch is instantiated.
    if constexpr (sizeof(void*) == 8) {
        return WithCommandLine64(commandLine);
    } else {
        CProcessImage image = WithCommandLine(commandLine);
        // On a 32-bit build the process is native, not WOW64, so that block is cleared.
        image.SetWow64EnvironmentBlock(0);
        return image;
    }
}

// The first address past the space. The last byte of a 64-bit space is never mapped,
// so that every end fits in 64 bits.
std::uint64_t CProcessImage::End() const
{
    // Shifting 1 by 64 is undefined, so a 64-bit space ends at 2^64 - 1 instead.
    return m_addressBits >= 64 ? std::numeric_limits<std::uint64_t>::max() : std::uint64_t{1} << m_addressBits;
}

void CProcessImage::Write(std::uint64_t address, const std::vector<std::uint8_t>& bytes)
{
    WriteBytes(address, bytes.data(), bytes.size());
}

void CProcessImage::WriteBytes(std::uint64_t address, const std::uint8_t* bytes, std::size_t size)
{
    const std::uint64_t limit = End();
    // Nothing is written for no bytes or for a start past the top.
    if (size == 0 || address >= limit) {
        return;
    }
    // Bytes past the top are dropped: in a 32-bit space, 4 bytes at 0xFFFFFFFE give a count of 2.
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(size, limit - address));
    // Within one region, as every field of a block written after the block: in place.
    auto it = m_regions.upper_bound(address);
    // Steps back from the first region that starts after the address to the one starting at or
    // before it; testing offset against the size first keeps the subtraction from wrapping. For
    // example, 4 bytes at 0x1010 into a region at 0x1000 of 0x250 bytes copy in place.
    if (it != m_regions.begin()) {
        --it;
        const std::uint64_t offset = address - it->first;
        if (offset <= it->second.size() && count <= it->second.size() - offset) {
            std::memcpy(it->second.data() + offset, bytes, count);
            return;
        }
    }
    // Otherwise the overlapped bytes are cleared and a new region made; neighbouring regions are
    // never merged.
    Unmap(address, count);
    m_regions.emplace(address, std::vector<std::uint8_t>(bytes, bytes + count));
}

void CProcessImage::Place(std::uint64_t address, std::vector<std::uint8_t>&& bytes)
{
    const std::uint64_t limit = End();
    if (bytes.empty() || address >= limit) {
        return;
    }
    // Cut at the top of the space, as in WriteBytes.
    if (bytes.size() > limit - address) {
        bytes.resize(static_cast<std::size_t>(limit - address));
    }
    // Unmap removes any region starting at this address, so the emplace below cannot be refused
    // over an existing key.
    Unmap(address, bytes.size());
    m_regions.emplace(address, std::move(bytes));
}

void CProcessImage::WriteU16(std::uint64_t address, std::uint16_t value)
{
    std::uint8_t bytes[2];
    // Little-endian whatever the host's order.
    WriteLe16(bytes, value);
    WriteBytes(address, bytes, sizeof bytes);
}

void CProcessImage::WriteU32(std::uint64_t address, std::uint32_t value)
{
    std::uint8_t bytes[4];
    WriteLe32(bytes, value);
    WriteBytes(address, bytes, sizeof bytes);
}

void CProcessImage::WriteU64(std::uint64_t address, std::uint64_t value)
{
    std::uint8_t bytes[8];
    WriteLe64(bytes, value);
    WriteBytes(address, bytes, sizeof bytes);
}

void CProcessImage::Unmap(std::uint64_t address, std::size_t count)
{
    const std::uint64_t start = address;
    // When start + count would pass 2^64 - 1, the range runs to End instead.
    const std::uint64_t end = count > std::numeric_limits<std::uint64_t>::max() - start ? End() : start + count;
    // Starts from the region that may begin before start and reach into the range.
    auto it = m_regions.upper_bound(start);
    if (it != m_regions.begin()) {
        --it;
    }
    while (it != m_regions.end() && it->first < end) {
        const std::uint64_t regionStart = it->first;
        const std::uint64_t regionEnd = regionStart + it->second.size();
        if (regionEnd <= start) {
            ++it;
            continue;
        }
        // The bytes are moved out before erase destroys the entry; the parts kept are copied from
        // them.
        std::vector<std::uint8_t> bytes = std::move(it->second);
        it = m_regions.erase(it);
        // A head before start is kept.
        if (regionStart < start) {
            m_regions.emplace(regionStart, std::vector<std::uint8_t>(
                                               bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(start - regionStart)));
        }
        // A tail past end is kept at end: unmapping 0x40 bytes at 0x1040 from a region 0x1000 to
        // 0x1100 leaves 0x1000 to 0x1040 and 0x1080 to 0x1100. Stepping past the new tail ends the
        // loop, as every later region starts beyond end.
        if (regionEnd > end) {
            it = m_regions.emplace(end, std::vector<std::uint8_t>(
                                            bytes.begin() + static_cast<std::ptrdiff_t>(end - regionStart), bytes.end()))
                     .first;
            ++it;
        }
    }
}

std::size_t CProcessImage::Read(std::uint64_t address, void* buffer, std::size_t size) const
{
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::uint64_t at = address;
    std::size_t copied = 0;
    while (copied < size) {
        // Each pass finds the region holding at; a region ending where the next begins lets the
        // read run on into it.
        auto it = m_regions.upper_bound(at);
        if (it == m_regions.begin()) {
            break;
        }
        --it;
        const std::uint64_t offset = at - it->first;
        // A gap stops the read.
        if (offset >= it->second.size()) {
            break;
        }
        const std::size_t count = std::min<std::size_t>(size - copied, it->second.size() - static_cast<std::size_t>(offset));
        std::memcpy(out + copied, it->second.data() + offset, count);
        copied += count;
        at += count;
    }
    // Fewer than size when a gap or the top was reached; 0 when address itself is unmapped.
    return copied;
}

}  // namespace sys
