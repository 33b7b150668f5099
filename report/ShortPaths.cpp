// SPDX-License-Identifier: GPL-2.0-or-later
#include "report/ShortPaths.h"

#include "snapshot/SnapshotSource.h"

// text is taken by value so the expanded form can replace it. Text with no "~" is appended
// unchanged.
void ExpandShortPaths(std::wstring& out, std::wstring text, SnapshotSource& source)
{
    if (text.find(L'~') != std::wstring::npos) {
        // text is non-empty here, since it holds a "~".
        const bool quoted = text[0] == L'"';
        std::wstring path;
        std::wstring rest;
        if (quoted) {
            const std::size_t close = text.find(L'"', 1);
            // Without a closing quote, the path is everything after the opening quote and rest
            // stays empty. A quote is still added after the expansion.
            path = text.substr(1, close == std::wstring::npos ? std::wstring::npos : close - 1);
            if (close != std::wstring::npos) {
                rest = text.substr(close + 1);
            }
        } else {
            // Unquoted, the whole text, arguments included, goes to LongPathName as the path.
            path = text;
        }
        const std::wstring expanded = source.LongPathName(path);
        // An empty long form leaves the text as it was.
        if (!expanded.empty()) {
            std::wstring replaced;
            if (quoted) {
                replaced += L'"';
            }
            replaced += expanded;
            if (quoted) {
                replaced += L'"';
            }
            replaced += rest;
            text = std::move(replaced);
        }
    }
    out += text;
}
