// SPDX-License-Identifier: GPL-2.0-or-later
// Report text that knows which of its stretches came from outside the program: a
// process name, a command line, a path, a description, a service's name. The mark-up
// forms show those stretches and never obey them; the plain text does not differ.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A stretch of text from outside: its first character and its length.
struct OutsideSpan {
    std::size_t start = 0;
    std::size_t length = 0;

    bool operator==(const OutsideSpan&) const = default;
};

// The stretches of one text, in order, none empty and none touching another.
using OutsideSpans = std::span<const OutsideSpan>;

class CMarkedText {
public:
    // shown: every part is added with its control characters as "?" (see ShownText),
    // as the report shows text; otherwise the parts are kept as they are.
    explicit CMarkedText(bool shown = false) : m_shown(shown) {}

    void Clear();

    // The program's own words.
    void Own(std::wstring_view text);
    // Text from outside; it joins a stretch that ends right before it.
    void Outside(std::wstring_view text);
    // Another marked text, its stretches kept.
    void Append(const CMarkedText& text);
    // CR LF, which a shown text would otherwise show as "??".
    void EndLine() { m_text.append(L"\r\n"); }

    const std::wstring& Text() const { return m_text; }
    OutsideSpans Spans() const { return m_spans; }

private:
    void Add(std::wstring_view text);

    bool m_shown;
    std::wstring m_text;
    std::vector<OutsideSpan> m_spans;
};
