// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/qt/DialogFont.h"

#include <QFontMetrics>
#include <QString>

// The sans-serif style hint steers Qt's substitution when the named face is missing; the size is
// the template's point size.
QFont DialogFont(const DialogTemplate& dialog)
{
    QFont font(QString::fromWCharArray(dialog.fontName));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(dialog.fontPoints);
    return font;
}

DialogBaseUnits BaseUnitsOf(const QFont& font)
{
    const QFontMetrics metrics(font);
    // The advance of all 52 letters, upper and lower case, goes to FromFontMetrics with the font's
    // height.
    const int width = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return DialogBaseUnits::FromFontMetrics(width, metrics.height());
}
