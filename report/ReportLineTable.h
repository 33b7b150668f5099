// SPDX-License-Identifier: GPL-2.0-or-later
// The report's own positions for a view whose control keeps lines its own way (a text
// document's blocks, a rich-edit control's paragraphs): where each line starts, which
// break ends it ("\r\n", "\r" or "\n", each counted as the report counts it), and the
// colour of an LF whose CR came in the append before. A view feeds every append
// through Append and asks the table for lines and lengths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "report/ReportColor.h"

class CReportLineTable {
public:
    void Clear();

    // Takes in appended text: character(c) for each character that is not a break,
    // lineBreak() for each break, once the break's line is in the table. A CR that
    // ended the previous append and an LF that begins this one are one break, which
    // the control already has: neither callback hears of that LF.
    template <typename Character, typename LineBreak>
    void Append(std::wstring_view text, ReportColor colour, Character&& character, LineBreak&& lineBreak)
    {
        if (text.empty()) {
            return;
        }
        JoinSplitBreak(text, colour);
        const int base = m_length;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const wchar_t c = text[i];
            if (c != L'\r' && c != L'\n') {
                character(c);
                continue;
            }
            std::uint8_t kind = c == L'\r' ? kCr : kLf;
            if (c == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') {
                kind = kCrLf;
                ++i;
            }
            m_breaks.push_back(kind);
            m_lineStarts.push_back(base + static_cast<int>(i) + 1);
            lineBreak();
        }
        m_length = base + static_cast<int>(text.size());
        m_endsWithCr = !text.empty() && text.back() == L'\r';
        m_lastColour = colour;
    }

    int Length() const { return m_length; }
    int LineCount() const { return static_cast<int>(m_lineStarts.size()); }
    // A line's first position; -1 for a line that is not there.
    int LineStart(int line) const;
    // The line that holds a position (a break's positions belong to its line).
    int LineOf(int index) const;
    // The position just past a line's text.
    int LineEnd(int line) const;
    // The length of the text of the line that holds a position; 0 outside the text.
    int LineLengthAt(int index) const;
    // The break that ends a line, as the report wrote it; empty for the last line.
    std::wstring_view BreakAfter(int line) const;
    // The colour of an LF joined to the CR of the append before, where it differs
    // from that CR's, which is the one the control keeps for the break.
    std::optional<ReportColor> SplitLineFeedColour(int index) const;

private:
    static constexpr std::uint8_t kCr = 1;
    static constexpr std::uint8_t kLf = 2;
    static constexpr std::uint8_t kCrLf = kCr | kLf;

    void JoinSplitBreak(std::wstring_view& text, ReportColor colour);

    std::vector<int> m_lineStarts{0};
    std::vector<std::uint8_t> m_breaks;  // one per line but the last
    std::map<int, ReportColor> m_splitLineFeeds;
    int m_length = 0;
    bool m_endsWithCr = false;
    ReportColor m_lastColour = ReportColor::Black;
};
