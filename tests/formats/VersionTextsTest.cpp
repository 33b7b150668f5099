// SPDX-License-Identifier: GPL-2.0-or-later
// Company and description of real PE images (built by a resource compiler and a
// linker), read in the translation chosen for the user's language.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "formats/PeVersionResource.h"
#include "formats/VersionBlock.h"
#include "formats/VersionTexts.h"

namespace sys {
namespace {

std::vector<std::uint8_t> ResourceOf(const std::string& name)
{
    std::ifstream in(std::string(KESTROVE_TEST_DATA) + "/pe/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::uint8_t> resource;
    EXPECT_EQ(FindPeVersionResource(file, resource), PeLookup::Found) << name;
    return resource;
}

TEST(VersionTexts, TheUsersLanguageThenItsPrimaryThenNeutralThenEnglishThenTheFirst)
{
    const struct {
        const char* file;
        std::uint16_t user;
        VersionTexts expected;
    } cases[] = {
        // English (US) then German: the user's exact language, or its low byte.
        {"english-german.exe", 0x0407, {L"Beispiel GmbH", L"Sicherungsdienst f\x00FCr Dateien"}},
        {"english-german.exe", 0x0807, {L"Beispiel GmbH", L"Sicherungsdienst f\x00FCr Dateien"}},
        {"english-german.exe", 0x0409, {L"Example Corp", L"Backup service"}},
        {"english-german.exe", 0x0C09, {L"Example Corp", L"Backup service"}},
        // German then English (UK): a Japanese user gets English by its low byte.
        {"german-british.exe", 0x0411, {L"Example Ltd", L"Virus protection"}},
        {"german-british.exe", 0x0C07, {L"Beispiel GmbH", L"Virenschutz"}},
        // German then neutral: neutral comes before English.
        {"neutral.dll", 0x0411, {L"Example Corp", L"Scanner library"}},
        {"neutral.dll", 0x0407, {L"Beispiel GmbH", L"Scanner-Bibliothek"}},
        // Neither the user's, neutral nor English: the first.
        {"german-french.exe", 0x0411, {L"Beispiel GmbH", L"Firewall"}},
        {"german-french.exe", 0x040C, {L"Exemple SA", L"Pare-feu"}},
        // A text that is not there stays empty.
        {"french.exe", 0x0409, {L"Exemple SA", L""}},
        {"pe32.exe", 0x0409, {L"Example Corp", L"Example tool"}},
        // No translation table: no language to read the texts in.
        {"no-translation.exe", 0x0409, {L"", L""}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadVersionTexts(ResourceOf(c.file), c.user), c.expected) << c.file << " for " << std::hex << c.user;
    }
}

TEST(VersionTexts, OnlyWholeEntriesOfTheTableCount)
{
    // 0x0407/1252, then three bytes of a cut entry.
    const std::vector<std::uint8_t> table = {0x07, 0x04, 0xE4, 0x04, 0x09, 0x04, 0xB0};
    EXPECT_EQ(ChooseTranslation(table, 0x0409), Translation{0x04E40407});
    EXPECT_EQ(ChooseTranslation(std::vector<std::uint8_t>{0x09, 0x04, 0xB0}, 0x0409), std::nullopt);
    EXPECT_EQ(ChooseTranslation({}, 0x0409), std::nullopt);
    EXPECT_EQ(StringPath(0x04B00409, L"CompanyName"), L"\\StringFileInfo\\040904B0\\CompanyName");
}

TEST(VersionTexts, AMalformedResourceGivesNoTexts)
{
    std::vector<std::uint8_t> resource = ResourceOf("english.exe");
    ASSERT_EQ(ReadVersionTexts(resource, 0x0409), (VersionTexts{L"Example Corp", L"Example tool"}));
    for (const std::size_t size : {std::size_t{0}, std::size_t{3}, resource.size() / 2}) {
        EXPECT_EQ(ReadVersionTexts(std::span(resource).first(size), 0x0409), VersionTexts{}) << size;
    }
    resource[0] = 0xFF;  // a root longer than the resource
    resource[1] = 0xFF;
    EXPECT_EQ(ReadVersionTexts(resource, 0x0409), VersionTexts{});
}

}  // namespace
}  // namespace sys
