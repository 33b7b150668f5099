// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/linux/JsonReader.h"

#include <cstdint>

#include "platform/Utf16.h"
#include "platform/Utf8.h"

namespace sys {

// These special members are defined here instead of in the class body, where CJsonMember is only
// declared; a CJsonValue holds a vector of members, and copying or moving it needs the member type
// complete.
CJsonValue::CJsonValue() = default;
CJsonValue::CJsonValue(const CJsonValue&) = default;
CJsonValue::CJsonValue(CJsonValue&&) noexcept = default;
CJsonValue& CJsonValue::operator=(const CJsonValue&) = default;
CJsonValue& CJsonValue::operator=(CJsonValue&&) noexcept = default;
CJsonValue::~CJsonValue() = default;

// A straight scan in written order, so with a repeated name the first one wins; an array or scalar
// has no members and always gives null.
const CJsonValue* CJsonValue::Find(std::string_view name) const
{
    for (const auto& member : members) {
        if (member.name == name) {
            return &member.value;
        }
    }
    return nullptr;
}

std::string_view CJsonValue::StringOf(std::string_view name) const
{
    // A member that is missing or not a string both give an empty view, so a caller cannot tell
    // them from an empty string; the view points into this value's text and lasts only while that
    // value is alive and unchanged.
    const CJsonValue* value = Find(name);
    return value != nullptr && value->Is(Kind::String) ? std::string_view(value->text) : std::string_view();
}

namespace {

// A recursive descent parser in which every method advances the one cursor m_at; the first error
// returns false straight up the call chain, leaving the cursor mid-text and the value half built.
class CParser {
public:
    CParser(std::string_view text, int depthLimit) : m_text(text), m_depthLimit(depthLimit) {}

    bool Document(CJsonValue& value)
    {
        SkipBlanks();
        if (!Value(value, 0)) {
            return false;
        }
        SkipBlanks();
        // Anything after the value other than blanks fails the whole text, e.g. "1 2" or "{} x".
        return m_at == m_text.size();
    }

private:
    bool Value(CJsonValue& value, int depth)
    {
        // The top value has depth 0 and each object or array adds one for its contents, so with
        // the limit 128 a value inside 128 nested arrays passes and one inside 129 fails.
        if (depth > m_depthLimit || m_at >= m_text.size()) {
            return false;
        }
        // The first character picks the kind; anything unexpected goes to Number, which rejects
        // it.
        switch (m_text[m_at]) {
        case '{':
            return Object(value, depth);
        case '[':
            return Array(value, depth);
        case '"':
            value.kind = CJsonValue::Kind::String;
            return String(value.text);
        case 't':
            value.kind = CJsonValue::Kind::Bool;
            value.boolean = true;
            return Word("true");
        case 'f':
            value.kind = CJsonValue::Kind::Bool;
            // boolean keeps its default false.
            return Word("false");
        case 'n':
            value.kind = CJsonValue::Kind::Null;
            return Word("null");
        default:
            value.kind = CJsonValue::Kind::Number;
            return Number(value.text);
        }
    }

    bool Object(CJsonValue& value, int depth)
    {
        value.kind = CJsonValue::Kind::Object;
        // Steps over the opening brace that Value has already looked at.
        ++m_at;
        SkipBlanks();
        if (Take('}')) {
            return true;
        }
        for (;;) {
            SkipBlanks();
            std::string name;
            // Member names must be strings; a trailing comma as in {"a":1,} fails here on the '}'.
            if (m_at >= m_text.size() || m_text[m_at] != '"' || !String(name)) {
                return false;
            }
            SkipBlanks();
            if (!Take(':')) {
                return false;
            }
            SkipBlanks();
            CJsonValue member;
            if (!Value(member, depth + 1)) {
                return false;
            }
            // Repeated names are all kept, in order.
            value.members.push_back({std::move(name), std::move(member)});
            SkipBlanks();
            if (Take('}')) {
                return true;
            }
            if (!Take(',')) {
                return false;
            }
        }
    }

    bool Array(CJsonValue& value, int depth)
    {
        value.kind = CJsonValue::Kind::Array;
        ++m_at;
        SkipBlanks();
        // An empty array is fine, but a trailing comma as in [1,] fails, because the ']' is then
        // read as a number.
        if (Take(']')) {
            return true;
        }
        for (;;) {
            SkipBlanks();
            CJsonValue item;
            if (!Value(item, depth + 1)) {
                return false;
            }
            value.items.push_back(std::move(item));
            SkipBlanks();
            if (Take(']')) {
                return true;
            }
            if (!Take(',')) {
                return false;
            }
        }
    }

    bool String(std::string& out)
    {
        ++m_at;  // the opening quote
        while (m_at < m_text.size()) {
            const char c = m_text[m_at++];
            if (c == '"') {
                return true;
            }
            // Raw control bytes are rejected; other bytes, including non-ASCII, are copied through
            // unchecked.
            if (static_cast<unsigned char>(c) < 0x20) {
                return false;
            }
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            if (m_at >= m_text.size()) {
                return false;
            }
            const char escape = m_text[m_at++];
            switch (escape) {
            case '"':
            case '\\':
            case '/':
                out.push_back(escape);
                break;
            case 'b':
                out.push_back('\b');
                break;
            case 'f':
                out.push_back('\f');
                break;
            case 'n':
                out.push_back('\n');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case 't':
                out.push_back('\t');
                break;
            case 'u':
                if (!Unicode(out)) {
                    return false;
                }
                break;
            default:
                return false;
            }
        }
        // The text ended before the closing quote.
        return false;
    }

    bool Hex4(std::uint32_t& unit)
    {
        // m_at never passes the end of the text, so this subtraction cannot wrap.
        if (m_text.size() - m_at < 4) {
            return false;
        }
        unit = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = m_text[m_at++];
            // Four bits per digit, e.g. "00e9" builds 0xE9.
            unit <<= 4;
            if (c >= '0' && c <= '9') {
                unit |= static_cast<std::uint32_t>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                unit |= static_cast<std::uint32_t>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                unit |= static_cast<std::uint32_t>(c - 'A' + 10);
            } else {
                return false;
            }
        }
        return true;
    }

    // \uXXXX, a surrogate pair taken together; a lone surrogate becomes U+FFFD.
    bool Unicode(std::string& out)
    {
        std::uint32_t code = 0;
        if (!Hex4(code)) {
            return false;
        }
        if (IsHighSurrogate(code) && m_text.substr(m_at, 2) == "\\u") {
            const std::size_t before = m_at;
            m_at += 2;
            std::uint32_t low = 0;
            if (!Hex4(low)) {
                return false;
            }
            if (IsLowSurrogate(low)) {
                code = CombineSurrogates(code, low);
            } else {
                m_at = before;  // not a pair: read the second escape on its own
            }
        }
        AppendUtf8(out, IsSurrogate(code) ? kReplacementCharacter : code);
        return true;
    }

    // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
    bool Number(std::string& out)
    {
        const std::size_t begin = m_at;
        Take('-');
        // A leading zero stands alone: "012" reads "0", and the following '1' then fails where a
        // comma or bracket was expected; a lone "-" fails here.
        if (!Take('0') && !Digits()) {
            return false;
        }
        // "1." fails here, and ".5" fails earlier for lack of an integer part.
        if (Take('.') && !Digits()) {
            return false;
        }
        if (Take('e') || Take('E')) {
            if (!Take('+')) {
                Take('-');
            }
            if (!Digits()) {
                return false;
            }
        }
        // The number stays as its text and is never converted, so its size or precision is not
        // checked here.
        out.assign(m_text.substr(begin, m_at - begin));
        return true;
    }

    bool Digits()
    {
        const std::size_t begin = m_at;
        while (m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9') {
            ++m_at;
        }
        return m_at > begin;
    }

    bool Word(std::string_view word)
    {
        // substr stops at the end of the text, so a short tail such as "tru" just compares
        // unequal.
        if (m_text.substr(m_at, word.size()) != word) {
            return false;
        }
        m_at += word.size();
        return true;
    }

    bool Take(char c)
    {
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }

    void SkipBlanks()
    {
        while (m_at < m_text.size() &&
               (m_text[m_at] == ' ' || m_text[m_at] == '\t' || m_text[m_at] == '\n' || m_text[m_at] == '\r')) {
            ++m_at;
        }
    }

    std::string_view m_text;
    std::size_t m_at = 0;
    int m_depthLimit;
};

}  // namespace

// With a limit of 0 only scalars and empty arrays or objects parse, and a negative limit rejects
// every text.
std::optional<CJsonValue> ParseJson(std::string_view text, int depthLimit)
{
    CJsonValue value;
    CParser parser(text, depthLimit);
    if (!parser.Document(value)) {
        return std::nullopt;
    }
    return value;
}

}  // namespace sys
