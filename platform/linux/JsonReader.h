// SPDX-License-Identifier: GPL-2.0-or-later
// A small JSON reader: the whole text into a tree of values. Enough for what the
// packet filter reports about itself; numbers are kept as their text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sys {

struct CJsonMember;

class CJsonValue {
public:
    enum class Kind { Null, Bool, Number, String, Array, Object };

    Kind kind = Kind::Null;
    bool boolean = false;
    std::string text;                                        // a string (UTF-8), or a number as written
    std::vector<CJsonValue> items;                           // an array
    std::vector<CJsonMember> members;                        // an object, in the order written

    CJsonValue();
    CJsonValue(const CJsonValue&);
    CJsonValue(CJsonValue&&) noexcept;
    CJsonValue& operator=(const CJsonValue&);
    CJsonValue& operator=(CJsonValue&&) noexcept;
    ~CJsonValue();

    bool Is(Kind k) const { return kind == k; }
    // The member of an object by name (the first one, should a name repeat), or null.
    const CJsonValue* Find(std::string_view name) const;
    // The text of a string member, or empty when there is none.
    std::string_view StringOf(std::string_view name) const;
};

struct CJsonMember {
    std::string name;
    CJsonValue value;
};

// The value the text holds, or nothing when the text is not JSON or nests deeper
// than the limit.
std::optional<CJsonValue> ParseJson(std::string_view text, int depthLimit = 128);

}  // namespace sys
