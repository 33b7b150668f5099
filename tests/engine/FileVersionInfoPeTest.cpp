// SPDX-License-Identifier: GPL-2.0-or-later
// CFileVersionInfo on real PE images (built by a resource compiler and a linker), read
// through the fake file system with the real PE parser: the choice of the language block
// for users of several languages.
#include <gtest/gtest.h>

#include <cwchar>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/FileVersionInfo.h"
#include "platform/fake/FakeSystem.h"

namespace {

std::vector<std::uint8_t> ReadFixture(const std::string& name)
{
    std::ifstream in(std::string(KESTROVE_TEST_DATA) + "/pe/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct LanguageCase {
    const char* file;
    LANGID user;
    const wchar_t* company;
    const wchar_t* description;
    DWORD fileVersionMS;
};

TEST(FileVersionInfoPeTest, ChoosesTheLanguageBlockForTheUser)
{
    const LanguageCase cases[] = {
        // English (US) then German, both code page 1252.
        {"english-german.exe", 0x0407, L"Beispiel GmbH", L"Sicherungsdienst f\x00FCr Dateien", 0x00020000},
        {"english-german.exe", 0x0807, L"Beispiel GmbH", L"Sicherungsdienst f\x00FCr Dateien", 0x00020000},
        {"english-german.exe", 0x0409, L"Example Corp", L"Backup service", 0x00020000},
        {"english-german.exe", 0x0C09, L"Example Corp", L"Backup service", 0x00020000},
        // German then English (UK): a Japanese user gets English by its low byte.
        {"german-british.exe", 0x0411, L"Example Ltd", L"Virus protection", 0x00030001},
        {"german-british.exe", 0x0C07, L"Beispiel GmbH", L"Virenschutz", 0x00030001},
        // German (1252) then neutral (Unicode), in a library.
        {"neutral.dll", 0x0411, L"Example Corp", L"Scanner library", 0x00060001},
        {"neutral.dll", 0x0407, L"Beispiel GmbH", L"Scanner-Bibliothek", 0x00060001},
        // German then French: neither the user's, neutral nor English, so the first.
        {"german-french.exe", 0x0411, L"Beispiel GmbH", L"Firewall", 0x00040000},
        {"german-french.exe", 0x040C, L"Exemple SA", L"Pare-feu", 0x00040000},
        // Only a language that is not the user's, and no file description in it.
        {"french.exe", 0x0409, L"Exemple SA", L"", 0x00050000},
        // A 32-bit image.
        {"pe32.exe", 0x0409, L"Example Corp", L"Example tool", 0x00010002},
    };
    for (const LanguageCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.file << " for user language " << std::hex << c.user);
        sys::CFakeSystem fake;
        sys::CScopedSystem scope(fake);
        fake.SetFile(L"C:\\Program Files\\Example\\tool.exe", ReadFixture(c.file));
        fake.SetUserLanguage(c.user);

        CFileVersionInfo info;
        EXPECT_NE(info.LoadFromFile(L"C:\\Program Files\\Example\\tool.exe"), 0);
        EXPECT_EQ(info.GetCompanyName(), c.company);
        EXPECT_EQ(info.GetFileDescription(), c.description);
        EXPECT_EQ(info.GetFixedInfo().dwSignature, 0xFEEF04BDu);
        EXPECT_EQ(info.GetFixedInfo().dwFileVersionMS, c.fileVersionMS);
    }
}

TEST(FileVersionInfoPeTest, AResourceWithoutTranslationGivesNoTexts)
{
    sys::CFakeSystem fake;
    sys::CScopedSystem scope(fake);
    fake.SetFile(L"C:\\tool.exe", ReadFixture("no-translation.exe"));
    CFileVersionInfo info;
    EXPECT_NE(info.LoadFromFile(L"C:\\tool.exe"), 0);
    EXPECT_EQ(info.GetFixedInfo().dwFileVersionMS, 0x00070000u);
    EXPECT_EQ(info.GetCompanyName(), L"");
    EXPECT_EQ(info.GetFileDescription(), L"");
}

TEST(FileVersionInfoPeTest, FilesWithoutAVersionResourceLeaveTheObjectCleared)
{
    sys::CFakeSystem fake;
    sys::CScopedSystem scope(fake);
    const std::vector<std::uint8_t> english = ReadFixture("english.exe");
    fake.SetFile(L"C:\\english.exe", english);
    fake.SetFile(L"C:\\no-version.exe", ReadFixture("no-version.exe"));
    fake.SetFile(L"C:\\plain.exe", ReadFixture("plain.exe"));
    fake.SetFile(L"C:\\truncated.exe", std::vector<std::uint8_t>(english.begin(), english.end() - 200));
    std::vector<std::uint8_t> elf = {0x7F, 'E', 'L', 'F', 2, 1, 1, 0};
    elf.resize(256, 0);
    fake.SetFile(L"C:\\library.so", elf);

    for (const wchar_t* path : {L"C:\\no-version.exe", L"C:\\plain.exe", L"C:\\truncated.exe", L"C:\\library.so",
                                L"C:\\missing.exe"}) {
        SCOPED_TRACE(testing::Message() << std::string(path, path + std::wcslen(path)));
        CFileVersionInfo info;
        // A good file first: nothing of it may survive the failed load.
        ASSERT_NE(info.LoadFromFile(L"C:\\english.exe"), 0);
        ASSERT_EQ(info.GetCompanyName(), L"Example Corp");
        EXPECT_EQ(info.LoadFromFile(path), 0);
        EXPECT_EQ(info.GetCompanyName(), L"");
        EXPECT_EQ(info.GetFileDescription(), L"");
        EXPECT_EQ(info.GetFixedInfo().dwSignature, 0u);
    }
}

}  // namespace
