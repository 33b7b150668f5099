// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/qt/UserSignatures.h"

#include <QMessageBox>
#include <QString>

#include <optional>
#include <string>

#include "recognition/SignatureSources.h"

// Builds the tables from default SignatureSources and moves them out on success; otherwise the
// builder's message is shown in a warning owned by parent.
CSignatureTables LoadUserSignatures(QWidget* parent)
{
    std::wstring message;
    std::optional<CSignatureTables> tables = BuildSignatureTables(SignatureSources{}, message);
    if (tables) {
        return std::move(*tables);
    }
    // The message is converted with its explicit length, so it needs no terminating null.
    QMessageBox::warning(parent, QStringLiteral("Kestrove"),
                         QStringLiteral("The signature file was not loaded:\n%1\n\nKestrove recognises with its "
                                        "built-in rows.")
                             .arg(QString::fromWCharArray(message.data(), static_cast<qsizetype>(message.size()))));
    // The window goes on with the built-in rows alone.
    return CSignatureTables::BuiltIn();
}
