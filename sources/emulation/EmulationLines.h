// SPDX-License-Identifier: GPL-2.0-or-later
// Line splitting for the emulation files: a line ends at a line feed, a carriage
// return right before the line feed is not part of it, a last line without a line
// feed still counts, and a final line feed is not followed by an empty line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Splits text that arrives in pieces (a file read chunk by chunk) into the same
// lines as the whole text would give. Lines that lie within one piece are handed
// out without a copy; only a line cut by a piece's end is gathered.
class CLineSplitter {
public:
    // Calls onLine(std::string_view) for each line that the piece completes.
    template <class OnLine>
    void Feed(std::string_view piece, OnLine&& onLine)
    {
        std::size_t start = 0;
        for (;;) {
            const std::size_t feed = piece.find('\n', start);
            if (feed == std::string_view::npos) {
                m_partial.append(piece.substr(start));
                return;
            }
            if (m_partial.empty()) {
                onLine(WithoutReturn(piece.substr(start, feed - start)));
            } else {
                m_partial.append(piece.substr(start, feed - start));
                onLine(WithoutReturn(m_partial));
                m_partial.clear();
            }
            start = feed + 1;
        }
    }

    // Hands out the last line when the text does not end in a line feed.
    template <class OnLine>
    void Finish(OnLine&& onLine)
    {
        if (!m_partial.empty()) {
            onLine(std::string_view(m_partial));
            m_partial.clear();
        }
    }

private:
    static std::string_view WithoutReturn(std::string_view line)
    {
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        return line;
    }

    std::string m_partial;
};

// Calls onLine(std::string_view) for each line of the text, in order; every line is a
// view into the text.
template <class OnLine>
void ForEachLine(std::string_view text, OnLine&& onLine)
{
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t feed = text.find('\n', start);
        if (feed == std::string_view::npos) {
            onLine(text.substr(start));
            return;
        }
        std::size_t end = feed;
        if (end > start && text[end - 1] == '\r') {
            --end;
        }
        onLine(text.substr(start, end - start));
        start = feed + 1;
    }
}

inline std::vector<std::string_view> SplitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    ForEachLine(text, [&lines](std::string_view line) { lines.push_back(line); });
    return lines;
}
