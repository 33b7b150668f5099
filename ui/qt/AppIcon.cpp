// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/qt/AppIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// A shield in the report's red with a white "K".
QPixmap DrawIcon(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    QPainterPath shield;
    shield.moveTo(s * 0.5, s * 0.04);
    shield.lineTo(s * 0.92, s * 0.18);
    shield.cubicTo(s * 0.92, s * 0.62, s * 0.72, s * 0.84, s * 0.5, s * 0.97);
    shield.cubicTo(s * 0.28, s * 0.84, s * 0.08, s * 0.62, s * 0.08, s * 0.18);
    shield.closeSubpath();
    painter.fillPath(shield, QColor(0xC0, 0x10, 0x10));
    painter.setPen(QPen(Qt::white, s * 0.11, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawLine(QPointF(s * 0.36, s * 0.26), QPointF(s * 0.36, s * 0.74));
    painter.drawLine(QPointF(s * 0.66, s * 0.26), QPointF(s * 0.4, s * 0.5));
    painter.drawLine(QPointF(s * 0.44, s * 0.48), QPointF(s * 0.68, s * 0.74));
    return pixmap;
}

}  // namespace

QIcon KestroveIcon()
{
    QIcon icon;
    for (const int size : {16, 32, 48}) {
        icon.addPixmap(DrawIcon(size));
    }
    return icon;
}
