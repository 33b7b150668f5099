// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/qt/AboutDlg.h"

#include <QAbstractButton>
#include <QString>

#include "ui/ControlIds.h"
#include "ui/qt/AppIcon.h"
#include "ui/qt/DialogFont.h"

// Builds a fixed-size box from the About template: caption, then font, then base units taken from
// that font, then the items. The rich-text callback returns null, so any RichText item gets no
// widget.
CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    const DialogTemplate& dialog = AboutDialogTemplate();
    setWindowTitle(QString::fromWCharArray(dialog.caption));
    setFont(DialogFont(dialog));
    const DialogBaseUnits units = BaseUnitsOf(font());
    m_items = BuildDialogItems(*this, dialog, units, KestroveIcon(), [](QWidget&) { return nullptr; });
    // The button with the Exit id closes the box as accepted and takes the initial focus.
    if (auto* ok = qobject_cast<QAbstractButton*>(m_items.Find(ControlId::Exit))) {
        connect(ok, &QAbstractButton::clicked, this, &QDialog::accept);
        ok->setFocus();
    }
    setFixedSize(units.ToPixelsX(dialog.width), units.ToPixelsY(dialog.height));
}

// An index outside the built widgets gives null. Indices count only items that produced a widget.
QWidget* CAboutDlg::Item(int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_items.widgets.size()) {
        return nullptr;
    }
    return m_items.widgets[static_cast<std::size_t>(index)].second;
}
