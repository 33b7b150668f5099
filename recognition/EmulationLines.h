// Line splitting for the emulation files: a line ends at a line feed, a carriage
// return right before the line feed is not part of it, a last line without a line
// feed still counts, and a final line feed is not followed by an empty line.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

// Calls onLine(std::string_view) for each line of the text, in order.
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
