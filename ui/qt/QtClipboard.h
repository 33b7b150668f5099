// SPDX-License-Identifier: GPL-2.0-or-later
// The system clipboard as the export fills it: the 8-bit text, byte for byte, as its
// only format.
#pragma once

#include "report/Clipboard.h"

class CQtClipboard : public IClipboard {
public:
    // The bytes go out as "text/plain" exactly as given. Unlike a C string on the
    // Windows clipboard they carry no terminating zero byte, which a reader of the
    // MIME data would take as part of the text.
    bool PlaceText(std::string_view text) override;
};
