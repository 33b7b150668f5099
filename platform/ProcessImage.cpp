/*
 * Models another process's 32-bit memory as non-overlapping byte regions keyed by start address
 * and answers reads from them. WithCommandLine places an environment block, a parameters block and
 * the command line's UTF-16 text at fixed addresses, linked by the addresses written into them.
 * Write and Unmap keep the regions from overlapping by cutting away whatever a new range covers.
 * Read copies across touching regions and stops at the first gap. BasicInformation builds the
 * query's 24-byte block naming the environment block.
 */
#include "platform/ProcessImage.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "platform/LittleEndian.h"
#include "platform/Utf16.h"

namespace sys {

// Example: "ab" becomes 4 bytes, so the length is 4, the maximum length 6, and 6 bytes with the
// terminator are stored. The 0xFFFC cap is even, so whole units are kept and length + 2 still fits
// in 16 bits.
CProcessImage CProcessImage::WithCommandLine(std::wstring_view commandLine)
{
    using L = ProcessImageLayout;
    std::vector<std::uint8_t> text = WideToUtf16Le(commandLine);
    // A UNICODE_STRING counts bytes in 16 bits; a longer text is cut to whole units.
    const std::size_t limit = 0xFFFC;
    if (text.size() > limit) {
        text.resize(limit);
    }
    const auto length = static_cast<std::uint16_t>(text.size());
    text.push_back(0);
    text.push_back(0);

    CProcessImage image;
    image.SetEnvironmentBlock(kEnvironmentBlock);
    // The zero fill is overwritten by the 4-byte parameters address that follows, since a later
    // Write replaces what it overlaps.
    image.Write(kEnvironmentBlock, std::vector<std::uint8_t>(0x250, 0));
    image.WriteU32(kEnvironmentBlock + L::kParametersAddressOffset, kParameters);
    // The text starts exactly where this zeroed region ends, so the two regions touch without
    // overlapping.
    image.Write(kParameters, std::vector<std::uint8_t>(kParametersRegionSize, 0));
    image.WriteU16(kParameters + L::kCommandLineLengthOffset, length);
    image.WriteU16(kParameters + L::kCommandLineMaximumLengthOffset, static_cast<std::uint16_t>(length + 2));
    image.WriteU32(kParameters + L::kCommandLineAddressOffset, kCommandLineText);
    image.Write(kCommandLineText, text);
    return image;
}

// Bytes past 4 GiB are dropped; for example, 4 bytes at 0xFFFFFFFE keep only 2. Unmapping first
// frees the key, so the emplace always inserts.
void CProcessImage::Write(ADDRESS32 address, const std::vector<std::uint8_t>& bytes)
{
    if (bytes.empty()) {
        return;
    }
    const std::uint64_t end = std::uint64_t{address} + bytes.size();
    const std::uint64_t limit = std::uint64_t{1} << 32;
    std::vector<std::uint8_t> kept(bytes.begin(),
                                   bytes.begin() + static_cast<std::ptrdiff_t>(std::min(end, limit) - address));
    Unmap(address, kept.size());
    m_regions.emplace(address, std::move(kept));
}

void CProcessImage::WriteU16(ADDRESS32 address, std::uint16_t value)
{
    std::vector<std::uint8_t> bytes(2);
    WriteLe16(bytes.data(), value);
    Write(address, bytes);
}

void CProcessImage::WriteU32(ADDRESS32 address, std::uint32_t value)
{
    std::vector<std::uint8_t> bytes(4);
    WriteLe32(bytes.data(), value);
    Write(address, bytes);
}

// The search starts at the region before start, because that region may run into the range.
// Regions that are only partly covered keep their outer pieces. Example: unmapping 0x20 bytes at
// 0x180 from [0x100, 0x200) leaves [0x100, 0x180) and [0x1A0, 0x200).
void CProcessImage::Unmap(ADDRESS32 address, std::size_t count)
{
    const std::uint64_t start = address;
    const std::uint64_t end = start + count;
    auto it = m_regions.upper_bound(start);
    if (it != m_regions.begin()) {
        --it;
    }
    while (it != m_regions.end() && it->first < end) {
        const std::uint64_t regionStart = it->first;
        const std::uint64_t regionEnd = regionStart + it->second.size();
        // A region ending at or before start is untouched.
        if (regionEnd <= start) {
            ++it;
            continue;
        }
        std::vector<std::uint8_t> bytes = std::move(it->second);
        it = m_regions.erase(it);
        if (regionStart < start) {
            m_regions.emplace(regionStart, std::vector<std::uint8_t>(
                                               bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(start - regionStart)));
        }
        if (regionEnd > end) {
            // The tail starts at end, so stepping past it ends the loop.
            it = m_regions.emplace(end, std::vector<std::uint8_t>(
                                            bytes.begin() + static_cast<std::ptrdiff_t>(end - regionStart), bytes.end()))
                     .first;
            ++it;
        }
    }
}

// upper_bound(at) followed by a step back finds the region holding at. A region that begins
// exactly where the previous one ended is followed, so reads cross touching regions and come back
// short at a gap.
std::size_t CProcessImage::Read(ADDRESS32 address, void* buffer, std::size_t size) const
{
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::uint64_t at = address;
    std::size_t copied = 0;
    while (copied < size) {
        auto it = m_regions.upper_bound(at);
        if (it == m_regions.begin()) {
            break;
        }
        --it;
        const std::uint64_t offset = at - it->first;
        if (offset >= it->second.size()) {
            break;
        }
        const std::size_t count = std::min<std::size_t>(size - copied, it->second.size() - static_cast<std::size_t>(offset));
        std::memcpy(out + copied, it->second.data() + offset, count);
        copied += count;
        at += count;
    }
    return copied;
}

// Fills the six 32-bit values: exit status, environment block at 4, affinity, priority, and the
// process and parent ids at 16 and 20.
std::array<std::uint8_t, ProcessImageLayout::kBasicInformationSize> BasicInformation(DWORD processId,
                                                                                     DWORD parentProcessId,
                                                                                     ADDRESS32 environmentBlock)
{
    std::array<std::uint8_t, ProcessImageLayout::kBasicInformationSize> block = {};
    WriteLe32(block.data(), 0x103);  // exit status: still running
    WriteLe32(block.data() + ProcessImageLayout::kEnvironmentBlockAddressOffset, environmentBlock);
    WriteLe32(block.data() + 8, 1);   // affinity mask
    WriteLe32(block.data() + 12, 8);  // base priority: normal
    WriteLe32(block.data() + 16, processId);
    WriteLe32(block.data() + 20, parentProcessId);
    return block;
}

}  // namespace sys
