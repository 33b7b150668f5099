// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <string>

#include "platform/linux/JsonReader.h"

namespace {

using sys::CJsonValue;
using sys::ParseJson;

TEST(FirewallJson, ReadsEveryKindOfValue)
{
    // The key "a" appears twice and the object still has 4 members, so duplicate keys are kept
    // side by side; Find("a") returns the seven-item array, the first of the two. Numbers keep
    // their source text, so "-2.5e+3" is not normalised.
    const auto value = ParseJson(R"( {"a": [1, -2.5e+3, 0, true, false, null, "x"], "b": {}, "c": [], "a": 7} )");
    ASSERT_TRUE(value);
    ASSERT_TRUE(value->Is(CJsonValue::Kind::Object));
    ASSERT_EQ(value->members.size(), 4u);
    const CJsonValue* a = value->Find("a");
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->items.size(), 7u);
    EXPECT_EQ(a->items[0].text, "1");
    EXPECT_EQ(a->items[1].text, "-2.5e+3");
    EXPECT_TRUE(a->items[3].Is(CJsonValue::Kind::Bool));
    EXPECT_TRUE(a->items[3].boolean);
    EXPECT_FALSE(a->items[4].boolean);
    EXPECT_TRUE(a->items[5].Is(CJsonValue::Kind::Null));
    EXPECT_EQ(a->items[6].text, "x");
    EXPECT_TRUE(value->Find("b")->Is(CJsonValue::Kind::Object));
    EXPECT_TRUE(value->Find("c")->Is(CJsonValue::Kind::Array));
    EXPECT_EQ(value->Find("zz"), nullptr);
    EXPECT_EQ(value->StringOf("a"), "");  // not a string
}

TEST(FirewallJson, StringEscapesBecomeUtf8)
{
    struct Case {
        const char* json;
        std::string text;
    };
    // Each JSON literal is followed by the bytes its decoded text must equal. An unpaired
    // surrogate, high or low, becomes one fixed three-byte sequence, and the unit after it is
    // still decoded on its own.
    const Case cases[] = {
        {R"("a\"b\\c\/d")", "a\"b\\c/d"},
        {R"("\b\f\n\r\t")", "\b\f\n\r\t"},
        {R"("\u0041\u00e9\u20AC")", "A\xC3\xA9\xE2\x82\xAC"},
        {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},       // a surrogate pair
        {R"("\ud83d")", "\xEF\xBF\xBD"},                 // a lone high surrogate
        {R"("\ude00\u0041")", "\xEF\xBF\xBD" "A"},       // a lone low surrogate
        {R"("\ud83d\u0041")", "\xEF\xBF\xBD" "A"},       // high surrogate, no pair
        {"\"\xC3\xA9\"", "\xC3\xA9"},                    // UTF-8 passes as it is
    };
    for (const Case& c : cases) {
        const auto value = ParseJson(c.json);
        ASSERT_TRUE(value) << c.json;
        EXPECT_EQ(value->text, c.text) << c.json;
    }
}

TEST(FirewallJson, MalformedTextIsRefused)
{
    const char* cases[] = {
        "", " ", "{", "}", "[1,]", "[1 2]", "{\"a\" 1}", "{\"a\":}", "{a:1}", "{\"a\":1,}", "tru", "nul", "01",
        "-", "1.", "1e", ".5", "+1", "\"open", "\"bad\\x\"", "\"\\u12G4\"", "\"tab\there\"", "[] []", "[\"\\u12\"]",
    };
    for (const char* text : cases) {
        EXPECT_FALSE(ParseJson(text)) << text;
    }
}

TEST(FirewallJson, NestingBeyondTheLimitIsRefused)
{
    // 200 nested arrays are refused under a limit of 128 and accepted under a limit of 200, so a
    // depth equal to the limit is allowed.
    const std::string deep = std::string(200, '[') + std::string(200, ']');
    EXPECT_FALSE(ParseJson(deep, 128));
    EXPECT_TRUE(ParseJson(deep, 200));
    // Far deeper than any stack could follow: refused, not crashed.
    const std::string abyss(1'000'000, '[');
    // Uses the default depth limit. A million unclosed brackets must fail by hitting that limit,
    // not by running out of stack.
    EXPECT_FALSE(ParseJson(abyss));
}

}  // namespace
