// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/qt/AppIcon.h"

#include <QDir>
#include <QString>

// Qt's macro must stand outside any namespace.
static void InitIconResources()
{
    Q_INIT_RESOURCE(kestrove_icons);
}

QIcon KestroveIcon()
{
    InitIconResources();
    // Every size there is, so that Qt picks a drawn one rather than scaling.
    const QDir icons(QStringLiteral(":/icons"));
    QIcon icon;
    for (const QString& name : icons.entryList({QStringLiteral("kestrove-*.png")}, QDir::Files)) {
        icon.addFile(icons.filePath(name));
    }
    return icon;
}
