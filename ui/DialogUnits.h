// SPDX-License-Identifier: GPL-2.0-or-later
// Dialog units: a quarter of the dialog font's average character width across, an
// eighth of its height down, so a dialog keeps its proportions with any font.
#pragma once

#include "ui/DialogRect.h"

struct DialogBaseUnits {
    int x = 0;  // average character width in pixels
    int y = 0;  // character height in pixels

    // From the font's metrics: the width of the 52 letters A-Z a-z laid out in a row
    // (their average, rounded, is the base unit) and the character height.
    static DialogBaseUnits FromFontMetrics(int widthOfLetters, int height);

    int ToPixelsX(int units) const;
    int ToPixelsY(int units) const;
    DialogRect ToPixels(int x, int y, int width, int height) const;
};
