// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/fake/ProcessImage.h"
#include "text/Utf16.h"

namespace {

using sys::CProcessImage;
using Layout = sys::ProcessImageLayout;

// The buffer is pre-filled with 0xEE and then shrunk to the count Read returns, so only bytes that
// Read actually copied are compared.
std::vector<std::uint8_t> ReadAll(const CProcessImage& image, std::uint64_t address, std::size_t size)
{
    std::vector<std::uint8_t> bytes(size, 0xEE);
    bytes.resize(image.Read(address, bytes.data(), size));
    return bytes;
}

TEST(ProcessImage, ReadStopsAtTheFirstUnreadableByte)
{
    CProcessImage image;
    image.Write(0x1000, {1, 2, 3, 4});
    image.Write(0x1004, {5, 6});  // adjacent: reads run on into it
    image.Write(0x1010, {9});
    // A read of 8 bytes from 0x1000 gets the six adjacent bytes and stops at unmapped 0x1006.
    // Because 0x0FFF is unmapped, nothing is read from it, even though the bytes after it are
    // mapped.
    EXPECT_EQ(ReadAll(image, 0x1000, 8), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(ReadAll(image, 0x1003, 2), (std::vector<std::uint8_t>{4, 5}));
    EXPECT_TRUE(ReadAll(image, 0x0FFF, 4).empty());
    EXPECT_TRUE(ReadAll(image, 0x1006, 4).empty());
    EXPECT_EQ(ReadAll(image, 0x1010, 4), std::vector<std::uint8_t>{9});
}

TEST(ProcessImage, WritesAndUnmapsSplitRegions)
{
    CProcessImage image;
    image.Write(0x2000, std::vector<std::uint8_t>(16, 0xAA));
    // WriteU32 and WriteU16 store little-endian, so 0x11223344 is laid out as 44 33 22 11.
    image.WriteU32(0x2004, 0x11223344);
    image.WriteU16(0x200E, 0x5566);
    EXPECT_EQ(ReadAll(image, 0x2000, 16),
              (std::vector<std::uint8_t>{0xAA, 0xAA, 0xAA, 0xAA, 0x44, 0x33, 0x22, 0x11, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA,
                                         0xAA, 0x66, 0x55}));
    // Unmapping 0x2006 to 0x2009 splits the region in two. A read from 0x2000 stops at the hole
    // after 6 bytes, and a read from 0x200A gets the 6 bytes up to the region's end.
    image.Unmap(0x2006, 4);
    EXPECT_EQ(ReadAll(image, 0x2000, 16), (std::vector<std::uint8_t>{0xAA, 0xAA, 0xAA, 0xAA, 0x44, 0x33}));
    EXPECT_EQ(ReadAll(image, 0x200A, 16), (std::vector<std::uint8_t>{0xAA, 0xAA, 0xAA, 0xAA, 0x66, 0x55}));
    // A write across the hole and both neighbours replaces what it overlaps.
    image.Write(0x2002, std::vector<std::uint8_t>(12, 0x01));
    EXPECT_EQ(ReadAll(image, 0x2000, 16),
              (std::vector<std::uint8_t>{0xAA, 0xAA, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0x66, 0x55}));
}

TEST(ProcessImage, TopOfTheAddressSpace)
{
    CProcessImage image;
    image.Write(0xFFFFFFFE, {1, 2, 3, 4});  // what lies past 4 GiB is dropped
    // A 32-bit image ends at 0xFFFFFFFF, so only the two bytes below 4 GiB are kept.
    EXPECT_EQ(ReadAll(image, 0xFFFFFFFE, 4), (std::vector<std::uint8_t>{1, 2}));
}

TEST(ProcessImage, CommandLineLayout)
{
    const std::wstring text = L"\"C:\\a b\\x.exe\" -v \U0001F600";
    const CProcessImage image = CProcessImage::WithCommandLine(text);
    std::uint8_t block[Layout::kEnvironmentBlockSize];
    ASSERT_EQ(image.Read(image.EnvironmentBlock(), block, sizeof(block)), sizeof(block));
    // The parameters' address is the little-endian 32-bit value at offset 16 of the environment
    // block. Byte 19 is widened to ADDRESS32 before its 24-bit shift, so the shift is not done in
    // int.
    const ADDRESS32 parameters = block[16] | (block[17] << 8) | (block[18] << 16) | (static_cast<ADDRESS32>(block[19]) << 24);
    std::uint8_t p[Layout::kParametersSize];
    ASSERT_EQ(image.Read(parameters, p, sizeof(p)), sizeof(p));
    // The command line's length and maximum are 16-bit byte counts at offsets 64 and 66 of the
    // parameters, and its text address is at 68.
    const unsigned length = p[64] | (p[65] << 8);
    const unsigned maximum = p[66] | (p[67] << 8);
    const ADDRESS32 address = p[68] | (p[69] << 8) | (p[70] << 16) | (static_cast<ADDRESS32>(p[71]) << 24);
    const std::vector<std::uint8_t> utf16 = sys::WideToUtf16Le(text);
    EXPECT_EQ(length, utf16.size());
    // The maximum is two bytes more than the length, leaving room for the UTF-16 terminator
    // checked below.
    EXPECT_EQ(maximum, utf16.size() + 2);
    std::vector<std::uint8_t> stored(maximum);
    ASSERT_EQ(image.Read(address, stored.data(), maximum), maximum);
    EXPECT_EQ(sys::Utf16LeToWide(stored.data(), length), text);
    EXPECT_EQ(stored[length], 0);
    EXPECT_EQ(stored[length + 1], 0);
}

// The 64-bit layout: 8-byte addresses, the string's text address after 4 bytes of
// padding, everything above 4 GiB.
TEST(ProcessImage, CommandLineLayout64)
{
    using Layout64 = sys::ProcessImageLayout64;
    const std::wstring text = L"\"C:\\a b\\x.exe\" -v \u00e9";
    const CProcessImage image = CProcessImage::WithCommandLine64(text);
    EXPECT_EQ(image.Wow64EnvironmentBlock(), 0u);
    EXPECT_GT(image.EnvironmentBlock(), 0xFFFFFFFFu);
    // Builds a little-endian 64-bit value, starting from the highest byte.
    auto u64 = [](const std::uint8_t* at) {
        std::uint64_t value = 0;
        for (int i = 7; i >= 0; --i) {
            value = value << 8 | at[i];
        }
        return value;
    };
    std::uint8_t block[Layout64::kEnvironmentBlockSize];
    ASSERT_EQ(image.Read(image.EnvironmentBlock(), block, sizeof(block)), sizeof(block));
    std::uint8_t p[Layout64::kParametersSize];
    // In the 64-bit layout, the parameters' address is at 0x20 of the block, the lengths are at
    // 0x70 and 0x72, and the text address is at 0x78.
    ASSERT_EQ(image.Read(u64(block + 0x20), p, sizeof(p)), sizeof(p));
    const unsigned length = p[0x70] | (p[0x71] << 8);
    const unsigned maximum = p[0x72] | (p[0x73] << 8);
    const std::vector<std::uint8_t> utf16 = sys::WideToUtf16Le(text);
    EXPECT_EQ(length, utf16.size());
    EXPECT_EQ(maximum, utf16.size() + 2);
    std::vector<std::uint8_t> stored(maximum);
    ASSERT_EQ(image.Read(u64(p + 0x78), stored.data(), maximum), maximum);
    EXPECT_EQ(sys::Utf16LeToWide(stored.data(), length), text);
    // Cut to 32 bits, the addresses reach nothing.
    EXPECT_EQ(image.Read(image.EnvironmentBlock() & 0xFFFFFFFFu, block, 1), 0u);
}

// For a 32-bit image the WOW64 block address equals the environment block, whereas the 64-bit
// image above gives 0.
TEST(ProcessImage, A32BitProcessNamesItsBlockAsItsWow64Information)
{
    const CProcessImage image = CProcessImage::WithCommandLine(L"x");
    EXPECT_EQ(image.Wow64EnvironmentBlock(), image.EnvironmentBlock());
    EXPECT_EQ(image.AddressBits(), 32u);
}

TEST(ProcessImage, TopOfA64BitAddressSpace)
{
    CProcessImage image(64);
    image.Write(0x1'0000'0000, {1, 2});  // past 4 GiB is no end here
    EXPECT_EQ(ReadAll(image, 0x1'0000'0000, 4), (std::vector<std::uint8_t>{1, 2}));
    image.Write(0xFFFFFFFFFFFFFFFCu, {1, 2, 3, 4, 5});  // the last byte is never mapped
    // Of the five bytes written at 0xFFFFFFFFFFFFFFFC, only 1, 2 and 3 are readable, so a read of
    // 8 stops after three.
    EXPECT_EQ(ReadAll(image, 0xFFFFFFFFFFFFFFFCu, 8), (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(Utf16, RoundTripsAndRepairs)
{
    const std::wstring text = L"a\u00e9\u4e2d\U0001F600z";
    // The text holds one character above U+FFFF, which needs two UTF-16 units. With a 2-byte
    // wchar_t it is already two units in the string; with a 4-byte wchar_t it is one, so the byte
    // count needs one more unit. Either way the result is 6 units, or 12 bytes.
    EXPECT_EQ(sys::WideToUtf16Le(text).size(), (sizeof(wchar_t) == 2 ? text.size() : text.size() + 1) * 2);
    const std::vector<std::uint8_t> bytes = sys::WideToUtf16Le(text);
    EXPECT_EQ(sys::Utf16LeToWide(bytes.data(), bytes.size()), text);
    // An odd trailing byte is not half a character.
    EXPECT_EQ(sys::Utf16LeToWide(bytes.data(), 3), L"a");
    // The replacement of a lone surrogate is checked only where wchar_t is 4 bytes.
    if (sizeof(wchar_t) == 4) {
        const std::uint8_t lone[] = {0x3D, 0xD8, 0x41, 0x00};  // high surrogate, then "A"
        EXPECT_EQ(sys::Utf16LeToWide(lone, sizeof(lone)), L"\uFFFDA");
    }
}

}  // namespace
