// SPDX-License-Identifier: GPL-2.0-or-later
// Where the export puts its result: the system clipboard in the window, standard
// output on the command line, memory in tests.
#pragma once

#include <string_view>

class IClipboard {
public:
    virtual ~IClipboard() = default;

    // Replaces the clipboard's content with the 8-bit text (the user's code page) as
    // its only format; the text is copied with a terminating zero byte. Returns false,
    // with the clipboard unchanged, when it cannot be opened (another program holds it).
    virtual bool PlaceText(std::string_view text) = 0;
};
