// SPDX-License-Identifier: GPL-2.0-or-later
#include "text/ShownText.h"

#include <algorithm>

namespace sys {

void AppendShown(std::wstring& out, std::wstring_view text)
{
    // Most text holds no control character: one pass to look, one append.
    const auto first = std::find_if(text.begin(), text.end(), IsControlCharacter);
    if (first == text.end()) {
        out.append(text);
        return;
    }
    out.append(text.begin(), first);
    for (auto it = first; it != text.end(); ++it) {
        out += IsControlCharacter(*it) ? L'?' : *it;
    }
}

}  // namespace sys
