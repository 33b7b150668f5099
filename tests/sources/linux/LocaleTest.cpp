// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "text/LocaleCodePage.h"
#include "sources/linux/system/LocaleLanguage.h"

using namespace std::string_literals;

namespace {

// A locale maps to a language id by its language and country; a codeset after '.' or a modifier
// after '@' does not change it. A country not listed gives that language's main id, and C, POSIX,
// the empty name and unknown languages give the same id as en_US.
TEST(LocaleLanguage, CommonLocales)
{
    struct Case {
        const char* locale;
        std::uint16_t id;
    } cases[] = {
        {"en_US.UTF-8", 0x0409}, {"de_DE.UTF-8", 0x0407}, {"de_DE@euro", 0x0407}, {"fr_FR", 0x040C},
        {"es_ES.ISO-8859-1", 0x0C0A}, {"it_IT.UTF-8", 0x0410}, {"ja_JP.eucJP", 0x0411}, {"nl_NL", 0x0413},
        {"pt_BR.UTF-8", 0x0416}, {"ru_RU.KOI8-R", 0x0419}, {"zh_CN.GB18030", 0x0804}, {"en_GB.UTF-8", 0x0809},
        {"de_AT.UTF-8", 0x0C07}, {"fr_CA", 0x0C0C}, {"pt_PT", 0x0816}, {"zh_TW.Big5", 0x0404},
        {"de_XX.UTF-8", 0x0407},  // a country not listed: the language's main one
        {"C", 0x0409}, {"POSIX", 0x0409}, {"C.UTF-8", 0x0409}, {"", 0x0409}, {"xx_YY", 0x0409},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sys::LanguageIdOfLocale(c.locale), c.id) << c.locale;
    }
}

TEST(LocaleCodePage, Utf8BadBytesBecomeReplacementCharacters)
{
    sys::CLocaleCodePage codePage;
    // Each bad byte, and a lead byte cut off at the end, becomes one U+FFFD, while the letters
    // around it stay.
    EXPECT_EQ(codePage.DecodeIn("UTF-8", "a\xff" "b\xc3"s), L"a\xfffd" L"b\xfffd");
    EXPECT_EQ(codePage.DecodeIn("UTF-8", "\xc3\xa9t\xc3\xa9"s), L"\u00e9t\u00e9");
    EXPECT_EQ(codePage.EncodeIn("UTF-8", L"\u00e9"), "\xc3\xa9"s);
    // An ASCII run, taken in one step, and what follows it.
    EXPECT_EQ(codePage.DecodeIn("UTF-8", "/usr/bin/caf\xc3\xa9 -x\xff"s), L"/usr/bin/caf\u00e9 -x\xfffd");
    // The s suffix keeps the zero byte inside the string, and the decoder carries it through as a
    // wide zero.
    EXPECT_EQ(codePage.DecodeIn("UTF-8", "plain\0zero"s), L"plain"s + L'\0' + L"zero");
    bool lossless = true;
    // 0xd800 is a lone surrogate with no UTF-8 form, so it becomes '?' and clears lossless, while
    // the four-byte character encodes in full.
    EXPECT_EQ(codePage.EncodeIn("UTF-8", L"/opt/caf\u00e9 \U0001F600 x"s + static_cast<wchar_t>(0xd800), &lossless),
              "/opt/caf\xc3\xa9 \xf0\x9f\x98\x80 x?"s);
    EXPECT_FALSE(lossless);
    EXPECT_EQ(codePage.EncodeIn("UTF-8", L"plain"s + L'\0' + L"zero"), "plain\0zero"s);
}

TEST(LocaleCodePage, SingleByteSetMarksWhatItLacks)
{
    sys::CLocaleCodePage codePage;
    bool lossless = true;
    // The euro sign has no place in ISO-8859-1, so it becomes '?' and lossless is cleared.
    EXPECT_EQ(codePage.EncodeIn("ISO-8859-1", L"caf\u00e9 \u20ac!", &lossless), "caf\xe9 ?!"s);
    EXPECT_FALSE(lossless);
    EXPECT_EQ(codePage.EncodeIn("ISO-8859-1", L"plain", &lossless), "plain");
    // A clean call sets lossless back to true, so the flag is written on every call, not only
    // cleared.
    EXPECT_TRUE(lossless);
    EXPECT_EQ(codePage.DecodeIn("ISO-8859-1", "caf\xe9"s), L"caf\u00e9");
    // The same bytes and text convert into each other in both directions.
    EXPECT_EQ(codePage.DecodeIn("KOI8-R", "\xf0\xd2\xc9\xd7\xc5\xd4"s), L"\u041f\u0440\u0438\u0432\u0435\u0442");
    EXPECT_EQ(codePage.EncodeIn("KOI8-R", L"\u041f\u0440\u0438\u0432\u0435\u0442"), "\xf0\xd2\xc9\xd7\xc5\xd4"s);
}

TEST(LocaleCodePage, MultiByteSetKeepsEverythingAroundABadOrCutSequence)
{
    sys::CLocaleCodePage codePage;
    // EUC-JP: "\xa4\xa2" is HIRAGANA A; a lone lead byte in the middle and one cut at
    // the end decode as U+FFFD without losing the text around them.
    EXPECT_EQ(codePage.DecodeIn("EUC-JP", "x\xa4\xa2y\xa4z\xa4"s), L"x\u3042y\xfffdz\xfffd");
    // The emoji has no EUC-JP form and becomes '?'.
    EXPECT_EQ(codePage.EncodeIn("EUC-JP", L"\u3042\U0001F600b"), "\xa4\xa2?b"s);
}

TEST(LocaleCodePage, UnknownSetFallsBackToAscii)
{
    sys::CLocaleCodePage codePage;
    // An unknown set is treated as ASCII: bytes above 127 decode to U+FFFD, and characters above
    // 127 encode as '?'.
    EXPECT_EQ(codePage.DecodeIn("NO-SUCH-CHARSET", "ok\xe9"s), L"ok\xfffd");
    EXPECT_EQ(codePage.EncodeIn("NO-SUCH-CHARSET", L"ok\u00e9"), "ok?");
}

TEST(LocaleCodePage, FollowsTheProgramsLocale)
{
    // Decode and Encode go by the program's locale at each call, so the same object follows the
    // setlocale calls below.
    sys::CLocaleCodePage codePage;
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
    EXPECT_EQ(codePage.Decode("\xc3\xa9"s), L"\u00e9");
    EXPECT_EQ(codePage.Encode(L"\u00e9"), "\xc3\xa9"s);
    ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
    // Under C, each of the two bytes is decoded on its own and becomes U+FFFD.
    EXPECT_EQ(codePage.Decode("\xc3\xa9"s), L"\xfffd\xfffd");
    EXPECT_EQ(codePage.Encode(L"\u00e9x"), "?x");
    // Restored so later tests see the locale they started with.
    std::setlocale(LC_ALL, previous.c_str());
}

}  // namespace
