// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/linux/CommandLineImage.h"

namespace {

// The bytes are assembled in little-endian order whatever the host order is, and the pointer need
// not be aligned.
std::uint32_t Read32(const std::uint8_t* at)
{
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

std::uint16_t Read16(const std::uint8_t* at)
{
    // The bytes are combined as int and narrowed to 16 bits, so {0x3d, 0xd8} gives 0xd83d.
    return static_cast<std::uint16_t>(at[0] | at[1] << 8);
}

struct CommandLineField {
    std::uint16_t length = 0;
    std::uint16_t maximumLength = 0;
    std::uint32_t address = 0;
    std::vector<std::uint16_t> text;  // maximumLength bytes as UTF-16 units
};

// Follows the image the way the engine does: basic information, environment block,
// parameters, text.
CommandLineField Follow(const sys::CProcessImage& image)
{
    CommandLineField field;
    const auto basic = sys::BasicInformation(42, 7);
    // Offset 4 of the 32-bit basic information holds the environment block address, the starting
    // point of the chain.
    const std::uint32_t environmentBlock = Read32(basic.data() + 4);
    std::uint8_t block[20];
    // 20 bytes are enough because the parameters address sits at offset 16 of the block.
    EXPECT_EQ(image.Read(environmentBlock, block, sizeof(block)), sizeof(block));
    std::uint8_t parameters[72];
    // The 72 bytes of parameters cover the command line field at offset 64: length at 64, maximum
    // length at 66, text address at 68.
    EXPECT_EQ(image.Read(Read32(block + 16), parameters, sizeof(parameters)), sizeof(parameters));
    field.length = Read16(parameters + 64);
    field.maximumLength = Read16(parameters + 66);
    field.address = Read32(parameters + 68);
    // Reading the maximum length rather than the length also brings in the terminator's unit when
    // the maximum has room for it.
    std::vector<std::uint8_t> bytes(field.maximumLength);
    EXPECT_EQ(image.Read(field.address, bytes.data(), bytes.size()), bytes.size());
    // The bound i + 1 < size drops a trailing odd byte instead of reading past the vector.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        field.text.push_back(Read16(bytes.data() + i));
    }
    return field;
}

TEST(CommandLineImage, BasicInformationIn32BitLayout)
{
    const auto basic = sys::BasicInformation(4321, 17);
    // Offset 4 holds the fixed environment block address; offsets 16 and 20 hold the two numbers
    // passed, in order.
    EXPECT_EQ(Read32(basic.data() + 4), sys::CProcessImage::kEnvironmentBlock);
    EXPECT_EQ(Read32(basic.data() + 16), 4321u);
    EXPECT_EQ(Read32(basic.data() + 20), 17u);
}

TEST(CommandLineImage, CommandLineAsUtf16WithTerminatorInItsMaximumLength)
{
    // The text mixes a quoted space, é inside the 16-bit range, and U+1F600 outside it, which must
    // become the surrogate pair 0xd83d 0xde00.
    const sys::CProcessImage image = sys::CommandLineImage(L"/bin/sleep \"a b\" \u00e9t\u00e9 \U0001F600");
    const CommandLineField field = Follow(image);
    const std::vector<std::uint16_t> expected = {
        '/', 'b', 'i', 'n', '/', 's', 'l', 'e', 'e', 'p', ' ', '"', 'a', ' ', 'b', '"', ' ',
        0xe9, 't', 0xe9, ' ', 0xd83d, 0xde00, 0};
    EXPECT_EQ(field.text, expected);
    // 24 units including the terminator: the length is 23 * 2 = 46 bytes and the maximum is 48.
    EXPECT_EQ(field.length, (expected.size() - 1) * 2);
    EXPECT_EQ(field.maximumLength, expected.size() * 2);
}

TEST(CommandLineImage, EmptyCommandLineHasNoRoom)
{
    const sys::CProcessImage image = sys::CommandLineImage(L"");
    const CommandLineField field = Follow(image);
    // Even the terminator gets no room: the maximum is 0, so Follow reads no text at all.
    EXPECT_EQ(field.length, 0);
    EXPECT_EQ(field.maximumLength, 0);
}

TEST(CommandLineImage, LongCommandLineIsCutToTheSixteenBitFieldWithoutSplittingAPair)
{
    for (std::wstring tail : {std::wstring(), std::wstring(L"\U0001F600")}) {
        // With no tail, unit kMax - 1 is the first 'y', so kMax units fit and end in 'y'; with the
        // tail, the pair sits at kMax - 1 and kMax, so keeping its first half would split it and
        // the text stops at kMax - 1 units, ending in 'x'.
        std::wstring text(sys::kMaxCommandLineUnits - 1, L'x');
        text += tail;  // the pair would end one unit past the limit
        text += std::wstring(100, L'y');
        const CommandLineField field = Follow(sys::CommandLineImage(text));
        const std::size_t units = tail.empty() ? sys::kMaxCommandLineUnits
                                               : sys::kMaxCommandLineUnits - 1;
        EXPECT_EQ(field.length, units * 2);
        // The maximum is two bytes more than the length, room for the terminator after the cut.
        EXPECT_EQ(field.maximumLength, units * 2 + 2);
        ASSERT_EQ(field.text.size(), units + 1);
        EXPECT_EQ(field.text[units - 1], tail.empty() ? L'y' : L'x');
        EXPECT_EQ(field.text.back(), 0);
    }
}

TEST(CommandLineImage, ReadsPastTheTextAreShortAndOutsideEmpty)
{
    const sys::CProcessImage image = sys::CommandLineImage(L"abc");
    std::uint8_t buffer[64];
    std::memset(buffer, 0xcc, sizeof(buffer));
    // The text ends after "abc" and its terminator: 8 bytes.
    const std::uint32_t text = sys::CProcessImage::kCommandLineText;
    // "abc" plus its terminator is 4 units, 8 bytes; asking for 64 returns only those 8.
    EXPECT_EQ(image.Read(text, buffer, sizeof(buffer)), 8u);
    EXPECT_EQ(buffer[0], 'a');
    // Byte 8 keeps its 0xcc, so a short read writes nothing past what it returns.
    EXPECT_EQ(buffer[8], 0xcc);
    EXPECT_EQ(image.Read(0x7ffdf000, buffer, 20), 0u);  // the usual default address
    // Address 0 and 0xfffffffe, whose four-byte read would pass the top of the 32-bit space, both
    // read nothing.
    EXPECT_EQ(image.Read(0, buffer, 4), 0u);
    EXPECT_EQ(image.Read(0xfffffffe, buffer, 4), 0u);
}

}  // namespace
