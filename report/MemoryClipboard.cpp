// SPDX-License-Identifier: GPL-2.0-or-later
#include "report/MemoryClipboard.h"

bool CMemoryClipboard::PlaceText(std::string_view text)
{
    if (m_heldByOther) {
        return false;
    }
    // Replaces any earlier text; only a successful placing is counted.
    m_text.emplace(text);
    ++m_placeCount;
    return true;
}
