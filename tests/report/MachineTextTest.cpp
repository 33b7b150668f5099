// SPDX-License-Identifier: GPL-2.0-or-later
// Text and time as the machine-readable reports write them, on both widths of wide
// text: UTF-16 (Windows), where a character beyond the BMP is a surrogate pair, and
// UTF-32.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "report/MachineNames.h"
#include "report/MachineText.h"

namespace {

TEST(MachineUtf8, EveryCodeUnitBecomesACharacterOrUFFFD)
{
    struct Case {
        std::wstring text;
        std::string utf8;
    };
    std::vector<Case> cases = {
        {L"", ""},
        {L"plain", "plain"},
        {L"\u00e9\u20ac", "\xC3\xA9\xE2\x82\xAC"},
        {L"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
        {std::wstring{static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00)}, "\xF0\x9F\x98\x80"},  // a pair
        {std::wstring{static_cast<wchar_t>(0xDE00), L'a'}, "\xEF\xBF\xBD" "a"},  // a low surrogate alone
        {std::wstring{L'a', static_cast<wchar_t>(0xD83D)}, "a\xEF\xBF\xBD"},     // a high one at the end
    };
    if constexpr (sizeof(wchar_t) == 4) {
        cases.push_back({std::wstring{static_cast<wchar_t>(0x110000)}, "\xEF\xBF\xBD"});
    }
    for (const Case& c : cases) {
        EXPECT_EQ(MachineUtf8(c.text), c.utf8);
    }
}

TEST(MachineNames, TimesAreRfc3339UtcAndUnixSeconds)
{
    using namespace std::chrono;
    struct Case {
        sys_time<milliseconds> time;
        const char* rfc3339;
        const char* unix;
    };
    const Case cases[] = {
        {sys_time<milliseconds>{}, "1970-01-01T00:00:00.000Z", "0.000"},
        {sys_days{2024y / February / 29} + 23h + 59min + 59s + 999ms, "2024-02-29T23:59:59.999Z", "1709251199.999"},
        {sys_time<milliseconds>{-1ms}, "1969-12-31T23:59:59.999Z", "-1.999"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Rfc3339Utc(c.time), c.rfc3339);
        EXPECT_EQ(UnixSeconds(c.time), c.unix);
    }
}

}  // namespace
