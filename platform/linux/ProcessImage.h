// The piece of a process's memory that the engine reads to learn its command line,
// made up from the command line: a 32-bit process environment block pointing at
// process parameters whose command line field points at the UTF-16LE text.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/Types.h"

namespace sys {

class CProcessImage {
public:
    // Where the blocks lie in the made-up address space.
    static constexpr ADDRESS32 kEnvironmentBlock = 0x7ffde000;
    static constexpr ADDRESS32 kParameters = 0x00020000;
    static constexpr std::uint32_t kParametersSize = 72;
    static constexpr std::uint32_t kEnvironmentBlockSize = 0x250;
    // The command line's length field is 16 bits wide and counts bytes; one
    // character of room stays for the terminator.
    static constexpr std::size_t kMaxCommandLineUnits = 0xfffe / 2 - 1;

    CProcessImage() = default;

    // A command line that is empty gives a maximum length of 0: no command line.
    explicit CProcessImage(std::wstring_view commandLine);

    // The 24-byte basic information block of the native query, 32-bit layout.
    static std::array<std::uint8_t, 24> BasicInformation(DWORD processId, DWORD parentProcessId);

    // Copies the bytes at address: all of them when the range lies within one block,
    // else those up to the block's end (none outside any block). Returns the count.
    std::size_t Read(std::uint64_t address, void* buffer, std::size_t size) const;

private:
    std::array<std::uint8_t, kEnvironmentBlockSize> m_environmentBlock = {};
    std::vector<std::uint8_t> m_parameters;  // the parameters followed by the text
};

}  // namespace sys
