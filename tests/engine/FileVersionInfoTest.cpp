// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "EngineFixture.h"
#include "engine/FileVersionInfo.h"
#include "formats/VersionBlock.h"

namespace {

using Translations = std::vector<std::pair<WORD, WORD>>;

// Formats a string-table key as four hex digits of language, then four of code page, in lower
// case. For example, 0x0407 with 1252 (0x04E4) gives "040704e4".
std::wstring Key(WORD language, WORD codePage)
{
    // Eight digits plus the terminator fit easily in 16 characters.
    wchar_t key[16];
    std::swprintf(key, 16, L"%04x%04x", static_cast<unsigned>(language), static_cast<unsigned>(codePage));
    return key;
}

// One language block per translation; each block's company names its own key.
std::vector<std::uint8_t> Resource(const Translations& translations)
{
    // Each table's texts contain that table's own key, so a test can read off which block the
    // texts came from.
    sys::VersionResourceSpec spec;
    for (const auto& [language, codePage] : translations) {
        sys::VersionStringTable table;
        table.key = Key(language, codePage);
        table.strings = {{L"CompanyName", L"company " + table.key}, {L"FileDescription", L"description " + table.key}};
        spec.stringTables.push_back(table);
    }
    // The translation array lists the pairs in the order given. The language choice examines the
    // entries in that order.
    spec.translation = sys::TranslationBytes(translations);
    return sys::BuildVersionResource(spec);
}

class VersionInfo : public EngineTest {};

struct LanguageCase {
    const char* what;
    Translations translations;
    LANGID user;
    std::wstring chosen;  // the key of the block the texts come from
};

TEST_F(VersionInfo, LanguageChoice)
{
    // The cases trace this order of preference. An exact match wins wherever it stands. Next comes
    // a match on the primary language (0x0807 matches 0x0407). Next comes any neutral block,
    // including sublanguage 0x0400, even ahead of an earlier English block. Next comes English:
    // for a Japanese user (0x0411), 0x0809 is chosen because its low byte is 0x09. Otherwise the
    // first entry is used.
    const LanguageCase cases[] = {
        {"exact language", {{0x0409, 1252}, {0x0407, 1252}}, 0x0407, L"040704e4"},
        {"same base language", {{0x0409, 1252}, {0x0407, 1252}}, 0x0807, L"040704e4"},
        {"exact wins over an earlier base-language match", {{0x0807, 1252}, {0x0407, 1252}}, 0x0407, L"040704e4"},
        {"English by its low byte", {{0x0407, 1252}, {0x0809, 1252}}, 0x0411, L"080904e4"},
        {"neutral before English", {{0x0409, 1252}, {0x0000, 0x04B0}}, 0x0411, L"000004b0"},
        {"neutral", {{0x0407, 1252}, {0x0000, 0x04B0}}, 0x0411, L"000004b0"},
        {"any neutral sublanguage", {{0x0407, 1252}, {0x0400, 0x04B0}}, 0x0411, L"040004b0"},
        {"first entry otherwise", {{0x0407, 1252}, {0x040C, 1252}}, 0x0411, L"040704e4"},
        {"user language first though later", {{0x0409, 1200}, {0x0411, 932}}, 0x0411, L"041103a4"},
    };
    for (const LanguageCase& c : cases) {
        // The same path and the same fake system are reused for every case. Each case replaces
        // both the resource and the user language before loading.
        m_fake.SetVersionResource(L"C:\\app.exe", Resource(c.translations));
        m_fake.SetUserLanguage(c.user);
        CFileVersionInfo info;
        ASSERT_TRUE(info.LoadFromFile(L"C:\\app.exe")) << c.what;
        EXPECT_EQ(info.GetCompanyName(), L"company " + c.chosen) << c.what;
        EXPECT_EQ(info.GetFileDescription(), L"description " + c.chosen) << c.what;
    }
}

TEST(FindTranslation, Matches)
{
    // 0x0409/1252, 0x0807/1252, 0x0000/0x04B0
    const std::uint8_t table[] = {0x09, 0x04, 0xE4, 0x04, 0x07, 0x08, 0xE4, 0x04, 0x00, 0x00, 0xB0, 0x04};
    // Each case gives the language sought, whether a primary-language match is enough, whether a
    // match is found, and the packed result. The packed result has the code page in the high word
    // and the language in the low word, so 0x0807 with 1252 gives 0x04E40807.
    struct Case {
        LANGID language;
        BOOL primaryEnough;
        BOOL found;
        std::uint32_t translation;
    };
    // Traces from the table: 0x0407 finds no exact entry. With primaryEnough set it takes 0x0807,
    // the first entry with primary 0x07. 0x0809 takes 0x0409. 0x0C00 takes the neutral 0x0000
    // entry. 0x0411 has no entry of its primary language.
    const Case cases[] = {
        {0x0409, FALSE, TRUE, 0x04E40409}, {0x0807, FALSE, TRUE, 0x04E40807}, {0x0000, FALSE, TRUE, 0x04B00000},
        {0x0407, FALSE, FALSE, 0},         {0x0407, TRUE, TRUE, 0x04E40807},  {0x0809, TRUE, TRUE, 0x04E40409},
        {0x0411, TRUE, FALSE, 0},          {0x0C00, TRUE, TRUE, 0x04B00000},
    };
    for (const Case& c : cases) {
        // The sentinel shows that a miss leaves the output untouched.
        std::uint32_t translation = 0xDEADBEEF;
        EXPECT_EQ(CFileVersionInfo::FindTranslation(table, sizeof(table), c.language, translation, c.primaryEnough),
                  c.found)
            << std::hex << c.language;
        EXPECT_EQ(translation, c.found ? c.translation : 0xDEADBEEF) << std::hex << c.language;
    }
}

TEST(FindTranslation, OnlyWholeEntriesCount)
{
    // One entry and a torn one: its two bytes would read as language 0x0411. The
    // table is a heap block of exactly six bytes, so a read past it is caught.
    std::vector<std::uint8_t> table = {0x07, 0x04, 0xE4, 0x04, 0x11, 0x04};
    // Sizes 5 and 6 both hold exactly one whole four-byte entry. The trailing one or two bytes are
    // ignored, so 0x0411 is never found.
    for (std::size_t size : {std::size_t{5}, std::size_t{6}}) {
        std::uint32_t translation = 0;
        EXPECT_FALSE(CFileVersionInfo::FindTranslation(table.data(), size, 0x0411, translation, TRUE)) << size;
        EXPECT_TRUE(CFileVersionInfo::FindTranslation(table.data(), size, 0x0407, translation, FALSE)) << size;
        EXPECT_EQ(translation, 0x04E40407u);
    }
    // With 3 bytes or 0 bytes no entry is whole, so every lookup fails and the output keeps its 7.
    std::uint32_t translation = 7;
    EXPECT_FALSE(CFileVersionInfo::FindTranslation(table.data(), 3, 0x0407, translation, TRUE));
    EXPECT_FALSE(CFileVersionInfo::FindTranslation(table.data(), 0, 0x0407, translation, TRUE));
    EXPECT_EQ(translation, 7u);
}

// The same torn array inside a full resource, for a Japanese user. Only the German entry is whole,
// so the texts come from the German table even though a Japanese table exists.
TEST_F(VersionInfo, TornTranslationArrayInAResource)
{
    sys::VersionResourceSpec spec;
    sys::VersionStringTable german{Key(0x0407, 1252), {{L"CompanyName", L"Firma"}}};
    sys::VersionStringTable japanese{Key(0x0411, 0x0000), {{L"CompanyName", L"Kaisha"}}};
    spec.stringTables = {german, japanese};
    spec.translation = std::vector<std::uint8_t>{0x07, 0x04, 0xE4, 0x04, 0x11, 0x04};
    m_fake.SetVersionResource(L"C:\\torn.exe", sys::BuildVersionResource(spec));
    m_fake.SetUserLanguage(0x0411);
    CFileVersionInfo info;
    ASSERT_TRUE(info.LoadFromFile(L"C:\\torn.exe"));
    EXPECT_EQ(info.GetCompanyName(), L"Firma");
}

TEST_F(VersionInfo, NoTranslationMeansNoTexts)
{
    // The first pass has no translation value at all, the second an empty one. Loading still
    // succeeds and the fixed info is read, but no string table supplies texts.
    for (bool emptyArray : {false, true}) {
        sys::VersionResourceSpec spec;
        spec.stringTables = {{Key(0x0409, 0x04B0), {{L"CompanyName", L"C"}, {L"FileDescription", L"D"}}},
                             {Key(0, 0), {{L"CompanyName", L"zero"}}}};
        if (emptyArray) {
            spec.translation = std::vector<std::uint8_t>{};
        }
        m_fake.SetVersionResource(L"C:\\app.exe", sys::BuildVersionResource(spec));
        CFileVersionInfo info;
        EXPECT_TRUE(info.LoadFromFile(L"C:\\app.exe")) << emptyArray;
        EXPECT_TRUE(info.GetCompanyName().empty()) << emptyArray;
        EXPECT_TRUE(info.GetFileDescription().empty()) << emptyArray;
        EXPECT_EQ(info.GetFixedInfo().dwSignature, sys::kFixedFileInfoSignature);
    }
}

// The root value is taken as fixed info only when it is exactly 52 bytes, the size of
// VS_FIXEDFILEINFO. At 40 or 56 bytes the fixed info stays zero, while the strings are still read.
TEST_F(VersionInfo, RootBlockAndMissingTexts)
{
    struct Case {
        const char* what;
        std::vector<std::uint8_t> root;
        bool withDescription;
        DWORD signature;
    };
    // The first argument is what the 52-byte case expects to see as dwFileVersionMS.
    const std::vector<std::uint8_t> fixed = sys::FixedFileInfoBytes(0x00050001, 0x0A280000);
    const Case cases[] = {
        {"52-byte root", fixed, true, sys::kFixedFileInfoSignature},
        {"40-byte root", std::vector<std::uint8_t>(fixed.begin(), fixed.begin() + 40), true, 0},
        {"56-byte root", [&] {
             std::vector<std::uint8_t> longer = fixed;
             longer.resize(56, 0);
             return longer;
         }(),
         true, 0},
        {"no root", {}, false, 0},
    };
    for (const Case& c : cases) {
        sys::VersionResourceSpec spec;
        spec.rootValue = c.root;
        sys::VersionStringTable table{Key(0x0409, 0x04B0), {{L"CompanyName", L"Vendor"}}};
        // Without a FileDescription entry, the description comes back empty while the company is
        // still read.
        if (c.withDescription) {
            table.strings.emplace_back(L"FileDescription", L"Tool");
        }
        spec.stringTables = {table};
        spec.translation = sys::TranslationBytes({{0x0409, 0x04B0}});
        m_fake.SetVersionResource(L"C:\\tool.exe", sys::BuildVersionResource(spec));
        CFileVersionInfo info;
        ASSERT_TRUE(info.LoadFromFile(L"C:\\tool.exe")) << c.what;
        EXPECT_EQ(info.GetFixedInfo().dwSignature, c.signature) << c.what;
        if (c.signature != 0) {
            EXPECT_EQ(info.GetFixedInfo().dwFileVersionMS, 0x00050001u);
        } else {
            EXPECT_EQ(info.GetFixedInfo().dwFileVersionMS, 0u) << c.what;
        }
        EXPECT_EQ(info.GetCompanyName(), L"Vendor") << c.what;
        EXPECT_EQ(info.GetFileDescription(), c.withDescription ? L"Tool" : L"") << c.what;
    }
}

TEST_F(VersionInfo, EveryLoadStartsCleared)
{
    // b.exe has no root value and no company name, so anything still present after loading it must
    // have survived from a.exe.
    m_fake.SetVersionResource(L"C:\\a.exe", Resource({{0x0409, 0x04B0}}));
    sys::VersionResourceSpec spec;
    spec.rootValue = {};
    spec.stringTables = {{Key(0x0409, 0x04B0), {{L"FileDescription", L"only B"}}}};
    spec.translation = sys::TranslationBytes({{0x0409, 0x04B0}});
    m_fake.SetVersionResource(L"C:\\b.exe", sys::BuildVersionResource(spec));

    CFileVersionInfo info;
    ASSERT_TRUE(info.LoadFromFile(L"C:\\a.exe"));
    ASSERT_FALSE(info.GetCompanyName().empty());
    ASSERT_NE(info.GetFixedInfo().dwSignature, 0u);

    ASSERT_TRUE(info.LoadFromFile(L"C:\\b.exe"));
    EXPECT_TRUE(info.GetCompanyName().empty());
    EXPECT_EQ(info.GetFileDescription(), L"only B");
    EXPECT_EQ(info.GetFixedInfo().dwSignature, 0u);

    ASSERT_TRUE(info.LoadFromFile(L"C:\\a.exe"));
    // A failed load clears what the previous successful load left.
    EXPECT_FALSE(info.LoadFromFile(L"C:\\missing.exe"));
    EXPECT_TRUE(info.GetCompanyName().empty());
    EXPECT_TRUE(info.GetFileDescription().empty());
    EXPECT_EQ(info.GetFixedInfo().dwSignature, 0u);
}

TEST_F(VersionInfo, ReadVersionTextsWritesBothStrings)
{
    m_fake.SetVersionResource(L"C:\\a.exe", Resource({{0x0409, 0x04B0}}));
    std::wstring company = L"stale";
    std::wstring description = L"stale";
    // Both out strings start as "stale". ReadVersionTexts overwrites them on success, and clears
    // them for a missing file or a non-path such as "N/A (error)".
    CKestrove::ReadVersionTexts(L"C:\\a.exe", company, description);
    EXPECT_EQ(company, L"company 040904b0");
    EXPECT_EQ(description, L"description 040904b0");
    CKestrove::ReadVersionTexts(L"C:\\missing.exe", company, description);
    EXPECT_TRUE(company.empty());
    EXPECT_TRUE(description.empty());
    CKestrove::ReadVersionTexts(L"N/A (error)", company, description);
    EXPECT_TRUE(company.empty());
}

// The object must be cleared through its virtual Clear on every load.
class CountingVersionInfo : public CFileVersionInfo {
public:
    // Counts each call, then forwards to the base class so clearing still takes place.
    void Clear() override
    {
        ++clears;
        CFileVersionInfo::Clear();
    }
    int clears = 0;
};

TEST_F(VersionInfo, LoadClearsThroughTheVirtualClear)
{
    CountingVersionInfo info;
    EXPECT_EQ(info.clears, 0);
    info.LoadFromFile(L"C:\\missing.exe");
    // One Clear per LoadFromFile call, whether the load fails or succeeds.
    EXPECT_EQ(info.clears, 1);
    m_fake.SetVersionResource(L"C:\\a.exe", Resource({{0x0409, 0x04B0}}));
    info.LoadFromFile(L"C:\\a.exe");
    EXPECT_EQ(info.clears, 2);
}

}  // namespace
