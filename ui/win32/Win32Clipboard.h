// SPDX-License-Identifier: GPL-2.0-or-later
// The system clipboard as the export fills it: the 8-bit text as CF_TEXT in a movable
// global block, and no other format.
#pragma once

#include "report/Clipboard.h"
#include "ui/win32/Win32Headers.h"

class CWin32Clipboard : public IClipboard {
public:
    // The owner is the window that opens the clipboard (the main dialog).
    explicit CWin32Clipboard(HWND owner = nullptr) : m_owner(owner) {}

    void SetOwner(HWND owner) { m_owner = owner; }

    // Opens the clipboard, empties it and places the text with its terminating zero.
    // False, with the clipboard unchanged, when another program holds it. A block that
    // cannot be had leaves the clipboard empty.
    bool PlaceText(std::string_view text) override;

private:
    HWND m_owner;
};
