// SPDX-License-Identifier: GPL-2.0-or-later
// The version resource block: its layout as built, the value paths, and how malformed
// blocks are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "formats/VersionBlock.h"

namespace sys {
namespace {

// Each UTF-16 unit is written low byte first, and no terminator is added.
std::vector<std::uint8_t> Utf16Bytes(std::u16string_view text)
{
    std::vector<std::uint8_t> out;
    for (const char16_t c : text) {
        out.push_back(static_cast<std::uint8_t>(c & 0xFF));
        out.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return out;
}

// The offset of the node whose key is key: its header lies just before the key.
std::size_t NodeStart(const std::vector<std::uint8_t>& block, std::u16string_view key)
{
    std::u16string terminated(key);
    terminated.push_back(u'\0');
    const std::vector<std::uint8_t> needle = Utf16Bytes(terminated);
    const auto found = std::search(block.begin(), block.end(), needle.begin(), needle.end());
    EXPECT_NE(found, block.end());
    // A node's header is three words (wLength, wValueLength, wType), 6 bytes in all, just before
    // its key. The needle includes the key's terminator, so a longer key that starts with this one
    // does not match. The search gives the first occurrence, so for a key repeated in several
    // tables only the earliest is reached.
    return static_cast<std::size_t>(found - block.begin()) - 6;
}

std::uint16_t WordAt(const std::vector<std::uint8_t>& block, std::size_t offset)
{
    return static_cast<std::uint16_t>(block[offset] | (block[offset + 1] << 8));
}

void SetWord(std::vector<std::uint8_t>& block, std::size_t offset, std::uint16_t value)
{
    block[offset] = static_cast<std::uint8_t>(value & 0xFF);
    block[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

// Two string tables, English (US) and German, both with code page 0x04b0. The Translation value
// lists the same two, in the same order.
VersionResourceSpec TwoLanguageSpec()
{
    VersionResourceSpec spec;
    spec.rootValue = FixedFileInfoBytes(0x00020003, 0x00040005);
    spec.stringTables = {
        {L"040904b0", {{L"CompanyName", L"Example Corp"}, {L"FileDescription", L"Example tool"}}},
        {L"040704b0", {{L"CompanyName", L"Beispiel GmbH"}, {L"FileDescription", L"Beispielwerkzeug"}}},
    };
    spec.translation = TranslationBytes({{0x0409, 0x04b0}, {0x0407, 0x04b0}});
    return spec;
}

TEST(VersionBlockTest, RootNodeHasTheRealLayout)
{
    const std::vector<std::uint8_t> block = BuildVersionResource(TwoLanguageSpec());
    // wLength spans the block, wValueLength is the fixed block's size, type binary.
    EXPECT_EQ(WordAt(block, 0), block.size());
    EXPECT_EQ(WordAt(block, 2), 52);
    EXPECT_EQ(WordAt(block, 4), 0);
    // Key at 6 (15 characters and a zero: 32 bytes) ends at 38; the value is aligned to 40.
    const std::vector<std::uint8_t> key = Utf16Bytes(u"VS_VERSION_INFO");
    EXPECT_TRUE(std::equal(key.begin(), key.end(), block.begin() + 6));
    // This word is the key's terminator. "VS_VERSION_INFO" plus its zero is 16 units, which fill
    // bytes 6 to 37.
    EXPECT_EQ(WordAt(block, 36), 0);
    EXPECT_EQ(WordAt(block, 38), 0);  // padding
    std::uint32_t signature;
    std::memcpy(&signature, &block[40], 4);
    EXPECT_EQ(signature, kFixedFileInfoSignature);
    // The first child follows the value on a 32-bit boundary.
    EXPECT_EQ(NodeStart(block, u"StringFileInfo"), 92u);
    EXPECT_EQ(WordAt(block, 92 + 4), 1);  // type text
}

TEST(VersionBlockTest, EveryNodeStartsAlignedAndEndsInsideItsParent)
{
    const std::vector<std::uint8_t> block = BuildVersionResource(TwoLanguageSpec());
    for (const std::u16string_view key : {u"StringFileInfo", u"040904b0", u"CompanyName", u"FileDescription",
                                          u"040704b0", u"VarFileInfo", u"Translation"}) {
        const std::size_t start = NodeStart(block, key);
        EXPECT_EQ(start % 4, 0u) << std::string(key.begin(), key.end());
        // wLength counts the whole node from its header, so start plus wLength must not pass the
        // end of the block.
        EXPECT_LE(start + WordAt(block, start), block.size());
    }
    const std::size_t company = NodeStart(block, u"CompanyName");
    EXPECT_EQ(WordAt(block, company + 2), 13);  // "Example Corp" and its terminator, in characters
}

// size is in bytes even for text. "Example Corp" is 12 characters plus a terminator, 13 units, so
// 26 bytes.
struct PathCase {
    const wchar_t* path;
    bool found;
    bool text;
    const wchar_t* expectedText;  // for text values
    std::size_t size;             // bytes
};

TEST(VersionBlockTest, FindsValuesByPath)
{
    const std::vector<std::uint8_t> block = BuildVersionResource(TwoLanguageSpec());
    // These paths show that lookups ignore case, that the leading backslash is optional, and that
    // doubled or trailing separators are skipped. A key must match in full, and a path cannot go
    // on past a leaf. "Beispielwerkzeug" has 17 units with its terminator, so 34 bytes.
    const PathCase cases[] = {
        {L"\\", true, false, nullptr, 52},
        {L"\\VarFileInfo\\Translation", true, false, nullptr, 8},
        {L"\\StringFileInfo\\040904b0\\CompanyName", true, true, L"Example Corp", 26},
        {L"\\StringFileInfo\\040904B0\\CompanyName", true, true, L"Example Corp", 26},
        {L"\\stringfileinfo\\040704B0\\FILEDESCRIPTION", true, true, L"Beispielwerkzeug", 34},
        {L"StringFileInfo\\040704b0\\CompanyName", true, true, L"Beispiel GmbH", 28},
        {L"\\\\StringFileInfo\\\\040704b0\\CompanyName\\", true, true, L"Beispiel GmbH", 28},
        {L"\\StringFileInfo\\040C04b0\\CompanyName", false, false, nullptr, 0},
        {L"\\StringFileInfo\\040904b0\\ProductName", false, false, nullptr, 0},
        {L"\\StringFileInfo\\040904b0\\CompanyNam", false, false, nullptr, 0},
        {L"\\StringFileInfo\\040904b0\\CompanyName\\More", false, false, nullptr, 0},
        {L"\\VarFileInfo\\Translations", false, false, nullptr, 0},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "path " << std::string(c.path, c.path + std::wcslen(c.path)));
        const std::optional<VersionValue> value = FindVersionValue(block, c.path);
        ASSERT_EQ(value.has_value(), c.found);
        if (!c.found) {
            continue;
        }
        EXPECT_EQ(value->text, c.text);
        EXPECT_EQ(value->size, c.size);
        // Every value found starts on a 32-bit boundary in the block.
        EXPECT_EQ(value->offset % 4, 0u);
        if (c.text) {
            EXPECT_EQ(VersionText(block, *value), c.expectedText);
        }
    }
    const std::optional<VersionValue> translation = FindVersionValue(block, L"\\VarFileInfo\\Translation");
    ASSERT_TRUE(translation);
    const std::vector<std::uint8_t> expected = TranslationBytes({{0x0409, 0x04b0}, {0x0407, 0x04b0}});
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), block.begin() + translation->offset));
}

TEST(VersionBlockTest, OptionalPartsCanBeLeftOutOrMisshapen)
{
    VersionResourceSpec spec;
    // With the root value cleared, the root is still found, with a value of size 0.
    spec.rootValue.clear();
    // 6 bytes is not a whole number of 4-byte entries, and the builder keeps it as it is.
    spec.translation = std::vector<std::uint8_t>{0x09, 0x04, 0xb0, 0x04, 0x07, 0x04};  // 6 bytes
    std::vector<std::uint8_t> block = BuildVersionResource(spec);
    std::optional<VersionValue> root = FindVersionValue(block, L"\\");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->size, 0u);
    std::optional<VersionValue> translation = FindVersionValue(block, L"\\VarFileInfo\\Translation");
    ASSERT_TRUE(translation);
    EXPECT_EQ(translation->size, 6u);
    // No string tables are set, so no StringFileInfo node is looked for with success.
    EXPECT_FALSE(FindVersionValue(block, L"\\StringFileInfo"));

    // 48 bytes of filler, not a real fixed file info, are kept whole as the root value.
    spec.rootValue = std::vector<std::uint8_t>(48, 0xAB);
    spec.translation.reset();
    block = BuildVersionResource(spec);
    root = FindVersionValue(block, L"\\");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->size, 48u);
    EXPECT_FALSE(FindVersionValue(block, L"\\VarFileInfo\\Translation"));
    // With translation reset, the whole VarFileInfo node is left out, not just its Translation
    // child.
    EXPECT_FALSE(FindVersionValue(block, L"\\VarFileInfo"));
}

TEST(VersionBlockTest, TextOutsideTheBasicPlaneSurvives)
{
    VersionResourceSpec spec;
    // With a 2-byte wchar_t the emoji is written as a surrogate pair; with a 4-byte one it is a
    // single code point. The block stores UTF-16 either way, and the text must come back equal on
    // both.
    const std::wstring text = std::wstring(L"A") + (sizeof(wchar_t) == 2 ? std::wstring(L"\xD83D\xDE00")
                                                                        : std::wstring(1, static_cast<wchar_t>(0x1F600))) +
                              L"\x00E9";
    spec.stringTables = {{L"000004b0", {{L"CompanyName", text}}}};
    const std::vector<std::uint8_t> block = BuildVersionResource(spec);
    const std::optional<VersionValue> value = FindVersionValue(block, L"\\StringFileInfo\\000004B0\\CompanyName");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->size, 10u);  // A, a surrogate pair, e acute, terminator: five units
    EXPECT_EQ(VersionText(block, *value), text);
}

TEST(VersionBlockTest, StringValuesAreTextWhateverTheirTypeAndCutToTheirNode)
{
    VersionResourceSpec spec;
    spec.stringTables = {{L"040904b0", {{L"CompanyName", L"Corp"}, {L"FileDescription", L"Tool"}}}};
    std::vector<std::uint8_t> block = BuildVersionResource(spec);
    const std::size_t company = NodeStart(block, u"CompanyName");
    SetWord(block, company + 4, 0);   // type binary, as some compilers write it
    // 10 is "Corp" and its terminator in bytes (5 units). Read as characters it would be 20 bytes,
    // so the value must be cut to what its node holds.
    SetWord(block, company + 2, 10);  // length in bytes, not characters
    const std::optional<VersionValue> value = FindVersionValue(block, L"\\StringFileInfo\\040904b0\\CompanyName");
    ASSERT_TRUE(value);
    EXPECT_TRUE(value->text);
    // The value ends inside the CompanyName node. Its sibling is reached by way of wLength, which
    // was left alone.
    EXPECT_LE(value->offset + value->size, company + WordAt(block, company));
    EXPECT_EQ(VersionText(block, *value), L"Corp");
    // The sibling after it is still found.
    const std::optional<VersionValue> next = FindVersionValue(block, L"\\StringFileInfo\\040904b0\\FileDescription");
    ASSERT_TRUE(next);
    EXPECT_EQ(VersionText(block, *next), L"Tool");
}

TEST(VersionBlockTest, MalformedBlocksAnswerNothingBeyondTheirBytes)
{
    const std::vector<std::uint8_t> good = BuildVersionResource(TwoLanguageSpec());
    const std::size_t table = NodeStart(good, u"040904b0");
    const std::size_t company = NodeStart(good, u"CompanyName");
    const std::size_t var = NodeStart(good, u"Translation");
    // Each damage writes one word. lostPath must then not be found, and rootBroken says whether
    // VersionDataSize should fall to zero.
    struct Damage {
        const char* what;
        std::size_t offset;
        std::uint16_t value;
        const wchar_t* lostPath;
        bool rootBroken;
    };
    // A wLength of 4 cannot hold the 6-byte header. A string wLength of 10 leaves 4 bytes after
    // the header, too few for the key "CompanyName". The word at var + 2 is Translation's
    // wValueLength.
    const Damage damages[] = {
        {"root longer than the block", 0, static_cast<std::uint16_t>(good.size() + 4), L"\\", true},
        {"root shorter than a header", 0, 4, L"\\", true},
        {"root value longer than the root", 2, 0xFFFF, L"\\", true},
        {"table longer than its parent", table, 0xFFF0, L"\\StringFileInfo\\040904b0\\CompanyName", false},
        {"string of length zero", company, 0, L"\\StringFileInfo\\040904b0\\CompanyName", false},
        {"string too short for its key", company, 10, L"\\StringFileInfo\\040904b0\\CompanyName", false},
        {"translation longer than its node", var + 2, 200, L"\\VarFileInfo\\Translation", false},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        std::vector<std::uint8_t> block = good;
        // Each damage is applied to a fresh copy of the good block.
        SetWord(block, d.offset, d.value);
        EXPECT_FALSE(FindVersionValue(block, d.lostPath));
        EXPECT_EQ(d.rootBroken, VersionDataSize(block) == 0);
    }

    // A key that runs to the end of the block without a terminator.
    std::vector<std::uint8_t> unterminated(good.begin(), good.begin() + 30);
    // The key "VS_VERSION_INFO" needs bytes up to 38 for its terminator, but the block ends at 30.
    SetWord(unterminated, 0, 30);
    EXPECT_FALSE(FindVersionValue(unterminated, L"\\"));
    EXPECT_EQ(VersionDataSize(unterminated), 0u);
}

TEST(VersionBlockTest, EveryTruncationIsRefusedOrAnsweredFromInside)
{
    const std::vector<std::uint8_t> good = BuildVersionResource(TwoLanguageSpec());
    for (std::size_t size = 0; size < good.size(); ++size) {
        // The cut keeps the root's original wLength, which is now larger than the bytes that
        // remain.
        std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
        // The root still claims the full length, so nothing is answered.
        EXPECT_FALSE(FindVersionValue(cut, L"\\StringFileInfo\\040904b0\\CompanyName")) << size;
        EXPECT_EQ(VersionDataSize(cut), 0u) << size;
        // With the root length fixed up, whatever is found lies inside the bytes.
        if (size >= 6) {
            // From 6 bytes on, the root header fits. Setting wLength to the cut size gives a root
            // that is valid but whose children may be cut off.
            SetWord(cut, 0, static_cast<std::uint16_t>(size));
            for (const wchar_t* path : {L"\\", L"\\VarFileInfo\\Translation", L"\\StringFileInfo\\040704b0\\CompanyName"}) {
                const std::optional<VersionValue> value = FindVersionValue(cut, path);
                if (value) {
                    EXPECT_LE(value->offset + value->size, size) << size;
                }
            }
        }
    }
}

}  // namespace
}  // namespace sys
