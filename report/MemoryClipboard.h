// SPDX-License-Identifier: GPL-2.0-or-later
// A clipboard held in memory: the command line prints what it got, tests read it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "report/Clipboard.h"

class CMemoryClipboard : public IClipboard {
public:
    bool PlaceText(std::string_view text) override;

    // Makes the next openings fail, as when another program holds the clipboard.
    void SetHeldByOther(bool held) { m_heldByOther = held; }

    // The text placed last; none before anything was placed.
    const std::optional<std::string>& Text() const { return m_text; }

    // How many times the clipboard was filled.
    int PlaceCount() const { return m_placeCount; }

private:
    std::optional<std::string> m_text;
    bool m_heldByOther = false;
    int m_placeCount = 0;
};
