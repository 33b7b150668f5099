/*
 * Builds a small 32-bit address space from a command line and answers reads of it.
 * BasicInformation's field at offset 4 gives kEnvironmentBlock, the environment block's field at
 * 16 gives kParameters, and the parameters' fields at 64, 66 and 68 give the text's byte length,
 * its room with terminator, and its address just past the 72-byte header. Read serves any address
 * inside one of the two blocks from the bytes the constructor built, and 0 bytes anywhere else.
 */
#include "platform/linux/ProcessImage.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace sys {

namespace {

// Little-endian stores: Put32(at, 0x12345678) writes 78 56 34 12.
void Put16(std::uint8_t* at, std::uint16_t value)
{
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

void Put32(std::uint8_t* at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// UTF-16 code units of the text, at most limit of them; a pair is never split.
std::vector<std::uint16_t> ToUtf16(std::wstring_view text, std::size_t limit)
{
    std::vector<std::uint16_t> units;
    units.reserve(std::min(text.size(), limit));
    for (wchar_t c : text) {
        auto value = static_cast<std::uint32_t>(c);
        // Only a 4-byte wchar_t holds code points above 0xffff; U+1F600 becomes 0xF600 after the
        // subtraction, then 0xD83D and 0xDE00. A pair that would pass limit ends the text rather
        // than leave half a pair.
        if (value >= 0x10000 && value <= 0x10ffff && sizeof(wchar_t) == 4) {
            if (units.size() + 2 > limit) {
                break;
            }
            value -= 0x10000;
            units.push_back(static_cast<std::uint16_t>(0xd800 + (value >> 10)));
            units.push_back(static_cast<std::uint16_t>(0xdc00 + (value & 0x3ff)));
            continue;
        }
        if (units.size() + 1 > limit) {
            break;
        }
        // On a 4-byte wchar_t a value beyond U+10FFFF becomes U+FFFD.
        units.push_back(value > 0xffff ? 0xfffd : static_cast<std::uint16_t>(value));
    }
    return units;
}

}  // namespace

CProcessImage::CProcessImage(std::wstring_view commandLine)
{
    Put32(m_environmentBlock.data() + 16, kParameters);

    const std::vector<std::uint16_t> units = ToUtf16(commandLine, kMaxCommandLineUnits);
    // At most 32766 units give a length of 65532 and, with the terminator that assign's zeros
    // leave, a room of 65534 bytes, which fits the 16-bit fields.
    const std::size_t textBytes = units.empty() ? 0 : (units.size() + 1) * 2;
    m_parameters.assign(kParametersSize + textBytes, 0);
    std::uint8_t* parameters = m_parameters.data();
    Put32(parameters, static_cast<std::uint32_t>(m_parameters.size()));  // its own size
    Put16(parameters + 64, static_cast<std::uint16_t>(units.size() * 2));
    Put16(parameters + 66, static_cast<std::uint16_t>(textBytes));
    // Empty text leaves length, room and address all 0.
    Put32(parameters + 68, units.empty() ? 0 : kParameters + kParametersSize);
    for (std::size_t i = 0; i < units.size(); ++i) {
        Put16(parameters + kParametersSize + 2 * i, units[i]);
    }
}

std::array<std::uint8_t, 24> CProcessImage::BasicInformation(DWORD processId, DWORD parentProcessId)
{
    std::array<std::uint8_t, 24> block = {};
    Put32(block.data(), 0x103);  // exit status: still running
    Put32(block.data() + 4, kEnvironmentBlock);
    Put32(block.data() + 8, 1);  // affinity mask
    Put32(block.data() + 12, 8);  // base priority: normal
    Put32(block.data() + 16, processId);
    Put32(block.data() + 20, parentProcessId);
    return block;
}

std::size_t CProcessImage::Read(std::uint64_t address, void* buffer, std::size_t size) const
{
    // SIZE_MAX marks an address outside this block, so a zero-size read inside a block, which
    // copies 0 bytes, is told apart from a miss.
    const auto copyFrom = [&](std::uint64_t base, const std::uint8_t* bytes, std::size_t length) -> std::size_t {
        if (address < base || address >= base + length) {
            return SIZE_MAX;
        }
        const std::size_t offset = static_cast<std::size_t>(address - base);
        const std::size_t count = std::min(size, length - offset);
        if (count > 0) {
            std::memcpy(buffer, bytes + offset, count);
        }
        return count;
    };
    std::size_t copied = copyFrom(kEnvironmentBlock, m_environmentBlock.data(), m_environmentBlock.size());
    if (copied == SIZE_MAX) {
        copied = copyFrom(kParameters, m_parameters.data(), m_parameters.size());
    }
    // Read(0x20040, buf, 8) lands at offset 64 of the parameters and copies the length, room and
    // text address fields.
    return copied == SIZE_MAX ? 0 : copied;
}

}  // namespace sys
