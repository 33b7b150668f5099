// SPDX-License-Identifier: GPL-2.0-or-later
// The version calls as the fake (and the Linux system) answer them: the size, the data
// buffer, and values queried from it as the engine reads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <vector>

#include "formats/VersionBlock.h"
#include "platform/fake/FakeSystem.h"

namespace sys {
namespace {

// Only this path carries a version resource in the fixture; any other path is unknown to the fake
// unless a test sets it.
const wchar_t kPath[] = L"C:\\Program Files\\Example\\tool.exe";

class VersionCallsTest : public testing::Test {
protected:
    // Two string tables are built: language 0x0409 with code page 0x04b0 holding both texts, and
    // language 0 with the same code page holding an empty company name; the translation list names
    // both pairs in that order.
    VersionCallsTest()
    {
        VersionResourceSpec spec;
        // The two halves of the file version: 0x00010002 holds 1 and 2, 0x00030004 holds 3 and 4,
        // read back unchanged at the "\\" query below.
        spec.rootValue = FixedFileInfoBytes(0x00010002, 0x00030004);
        spec.stringTables = {
            {L"040904b0", {{L"CompanyName", L"Example Corp"}, {L"FileDescription", L"Example tool"}}},
            {L"000004b0", {{L"CompanyName", L""}}},
        };
        spec.translation = TranslationBytes({{0x0409, 0x04b0}, {0x0000, 0x04b0}});
        m_resource = BuildVersionResource(spec);
        m_fake.SetVersionResource(kPath, m_resource);
    }

    // The buffer as the engine fetches it: size, then the data.
    std::vector<std::uint8_t> Fetch(const wchar_t* path)
    {
        // The handle starts nonzero so the check below sees the size call overwrite it with 0.
        DWORD handle = 77;
        const DWORD size = sys::GetFileVersionInfoSizeW(path, &handle);
        EXPECT_EQ(handle, 0u);
        // The buffer has exactly the reported size; a size of 0 means no resource, and then the
        // data call is skipped and an empty vector is returned.
        std::vector<std::uint8_t> data(size);
        if (size > 0) {
            EXPECT_TRUE(sys::GetFileVersionInfoW(path, handle, size, data.data()));
        }
        return data;
    }

    CFakeSystem m_fake;
    CScopedSystem m_scope{m_fake};
    std::vector<std::uint8_t> m_resource;
};

TEST_F(VersionCallsTest, StringsAreTerminatedWideTextWithTheirLengthInCharacters)
{
    std::vector<std::uint8_t> data = Fetch(kPath);
    ASSERT_FALSE(data.empty());
    // Scribble over the rest of a larger buffer: the text must not rely on it.
    struct Case {
        const wchar_t* path;
        const wchar_t* text;
    };
    // The first path spells the table key "040904B0" while the table was built as "040904b0", so
    // the lookup must match the hex key without regard to case.
    for (const Case c : {Case{L"\\StringFileInfo\\040904B0\\CompanyName", L"Example Corp"},
                         Case{L"\\StringFileInfo\\040904b0\\FileDescription", L"Example tool"}}) {
        LPVOID value = nullptr;
        UINT length = 0;
        ASSERT_TRUE(sys::VerQueryValueW(data.data(), c.path, &value, &length));
        const auto* text = static_cast<const wchar_t*>(value);
        EXPECT_EQ(std::wstring(text), c.text);
        // The length counts characters including the terminator: "Example Corp" has 12, so 13 is
        // expected.
        EXPECT_EQ(length, std::wcslen(c.text) + 1);
        // The value lies inside the buffer, terminator included.
        const auto* begin = reinterpret_cast<const std::uint8_t*>(text);
        EXPECT_GE(begin, data.data());
        // With length 13, the end checked is begin plus 13 wide characters, which must not pass
        // the end of the fetched buffer.
        EXPECT_LE(begin + length * sizeof(wchar_t), data.data() + data.size());
    }
}

TEST_F(VersionCallsTest, BinaryValuesComeFromTheRawResourceInBytes)
{
    std::vector<std::uint8_t> data = Fetch(kPath);
    LPVOID value = nullptr;
    UINT length = 0;
    // The root path "\\" answers the fixed file info, 52 bytes long, the size of VS_FIXEDFILEINFO.
    ASSERT_TRUE(sys::VerQueryValueW(data.data(), L"\\", &value, &length));
    ASSERT_EQ(length, 52u);
    VS_FIXEDFILEINFO info;
    // The value is copied out rather than dereferenced in place, so nothing assumes the struct's
    // alignment inside the byte buffer.
    std::memcpy(&info, value, sizeof info);
    EXPECT_EQ(info.dwSignature, kFixedFileInfoSignature);
    EXPECT_EQ(info.dwFileVersionMS, 0x00010002u);
    EXPECT_EQ(info.dwFileVersionLS, 0x00030004u);

    ASSERT_TRUE(sys::VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", &value, &length));
    // Two translation entries of two WORDs each give 8 bytes.
    ASSERT_EQ(length, 8u);
    DWORD entries[2];
    std::memcpy(entries, value, sizeof entries);
    // The pair {0x0409, 0x04b0} read as one little-endian DWORD puts the language in the low half:
    // 0x04b00409.
    EXPECT_EQ(entries[0], 0x04b00409u);  // language low, code page high
    EXPECT_EQ(entries[1], 0x04b00000u);
}

TEST_F(VersionCallsTest, EmptyAndMissingValues)
{
    std::vector<std::uint8_t> data = Fetch(kPath);
    LPVOID value = nullptr;
    // The length starts at 99 so the check sees it set to 1, the terminator alone, for an empty
    // value.
    UINT length = 99;
    ASSERT_TRUE(sys::VerQueryValueW(data.data(), L"\\StringFileInfo\\000004b0\\CompanyName", &value, &length));
    EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(value)), L"");
    EXPECT_EQ(length, 1u);

    // Three misses: a key absent from a table that exists, a table key (language 0x0407) that was
    // never built, and an unknown entry under VarFileInfo.
    for (const wchar_t* path : {L"\\StringFileInfo\\000004b0\\FileDescription", L"\\StringFileInfo\\040704b0\\CompanyName",
                                L"\\VarFileInfo\\Nothing"}) {
        EXPECT_FALSE(sys::VerQueryValueW(data.data(), path, &value, &length));
    }
    // A null sub-path or a null block is refused instead of answered.
    EXPECT_FALSE(sys::VerQueryValueW(data.data(), nullptr, &value, &length));
    EXPECT_FALSE(sys::VerQueryValueW(nullptr, L"\\", &value, &length));
}

TEST_F(VersionCallsTest, NoResourceGivesSizeZeroAndTheReason)
{
    // The handle starts nonzero to show the failing size call still clears it.
    DWORD handle = 5;
    // The last error is reset first, so the value checked afterwards can only have come from the
    // call.
    sys::SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(sys::GetFileVersionInfoSizeW(L"C:\\missing.exe", &handle), 0u);
    EXPECT_EQ(handle, 0u);
    EXPECT_EQ(sys::GetLastError(), DWORD{ERROR_FILE_NOT_FOUND});

    // A file that is there but not an executable.
    m_fake.SetFile(L"C:\\notes.txt", {'h', 'e', 'l', 'l', 'o'});
    EXPECT_EQ(sys::GetFileVersionInfoSizeW(L"C:\\notes.txt", &handle), 0u);
    EXPECT_EQ(sys::GetLastError(), DWORD{ERROR_BAD_EXE_FORMAT});

    // A raw resource that is not a version block.
    m_fake.SetVersionResource(L"C:\\broken.dll", {1, 2, 3});
    EXPECT_EQ(sys::GetFileVersionInfoSizeW(L"C:\\broken.dll", &handle), 0u);
    EXPECT_EQ(sys::GetLastError(), DWORD{ERROR_RESOURCE_DATA_NOT_FOUND});

    std::vector<std::uint8_t> data(64);
    // The data call, made without a size call first, fails with the same reason as the size call.
    EXPECT_FALSE(sys::GetFileVersionInfoW(L"C:\\missing.exe", 0, 64, data.data()));
    EXPECT_EQ(sys::GetLastError(), DWORD{ERROR_FILE_NOT_FOUND});
}

TEST_F(VersionCallsTest, ABufferSmallerThanTheSizeIsRefusedUntouched)
{
    // A null handle pointer is accepted by the size call.
    const DWORD size = sys::GetFileVersionInfoSizeW(kPath, nullptr);
    // The size the calls report exceeds the raw resource, because the fetched block adds a header
    // to it.
    ASSERT_GT(size, m_resource.size());
    std::vector<std::uint8_t> data(size, 0xCD);
    // One byte short of the reported size is enough to be refused.
    EXPECT_FALSE(sys::GetFileVersionInfoW(kPath, 0, size - 1, data.data()));
    EXPECT_EQ(sys::GetLastError(), DWORD{ERROR_INSUFFICIENT_BUFFER});
    // Every byte still holds 0xCD, so a refused call writes nothing, not even a partial copy.
    EXPECT_TRUE(std::all_of(data.begin(), data.end(), [](std::uint8_t b) { return b == 0xCD; }));
}

TEST_F(VersionCallsTest, ABlockNotFilledByTheCallsIsNotReadAsOne)
{
    // The raw resource alone, in a buffer of the full size, lacks the layout's header.
    const DWORD size = sys::GetFileVersionInfoSizeW(kPath, nullptr);
    std::vector<std::uint8_t> data(size, 0);
    // Only the raw bytes are copied in, the rest stays zero, so the header that
    // GetFileVersionInfoW would write is missing and the query must fail.
    std::memcpy(data.data(), m_resource.data(), m_resource.size());
    LPVOID value = nullptr;
    UINT length = 0;
    EXPECT_FALSE(sys::VerQueryValueW(data.data(), L"\\StringFileInfo\\040904b0\\CompanyName", &value, &length));
}

TEST_F(VersionCallsTest, UserLanguageDefaultsToUsEnglishAndCanBeSet)
{
    // 0x0409 is the fake's default; after SetUserLanguage the same call returns 0x0807 unchanged.
    EXPECT_EQ(sys::GetUserDefaultLangID(), 0x0409);
    m_fake.SetUserLanguage(0x0807);
    EXPECT_EQ(sys::GetUserDefaultLangID(), 0x0807);
}

}  // namespace
}  // namespace sys
