// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/qt/QtClipboard.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

// Returns false only when the application has no clipboard. Otherwise the bytes are copied into a
// QByteArray and replace the clipboard's content as a single text/plain entry.
bool CQtClipboard::PlaceText(std::string_view text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) {
        return false;
    }
    auto* mime = new QMimeData;
    mime->setData(QStringLiteral("text/plain"), QByteArray(text.data(), static_cast<qsizetype>(text.size())));
    clipboard->setMimeData(mime);  // the clipboard owns it from here
    return true;
}
