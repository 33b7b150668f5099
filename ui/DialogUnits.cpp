// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/DialogUnits.h"

namespace {

// units * base / divisor, rounded to the nearest pixel (halves away from zero).
int Scale(int units, int base, int divisor)
{
    const long long product = static_cast<long long>(units) * base;
    const long long half = divisor / 2;
    return static_cast<int>(product >= 0 ? (product + half) / divisor : (product - half) / divisor);
}

}  // namespace

DialogBaseUnits DialogBaseUnits::FromFontMetrics(int widthOfLetters, int height)
{
    // Half-pixel steps rounded up: the 52 letters averaged over 26, then halved.
    return {(widthOfLetters / 26 + 1) / 2, height};
}

int DialogBaseUnits::ToPixelsX(int units) const
{
    return Scale(units, x, 4);
}

int DialogBaseUnits::ToPixelsY(int units) const
{
    return Scale(units, y, 8);
}

DialogRect DialogBaseUnits::ToPixels(int left, int top, int width, int height) const
{
    // Edges are mapped, not sizes, so neighbouring controls never overlap by rounding.
    const int l = ToPixelsX(left);
    const int t = ToPixelsY(top);
    return {l, t, ToPixelsX(left + width) - l, ToPixelsY(top + height) - t};
}
