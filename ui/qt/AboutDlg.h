// SPDX-License-Identifier: GPL-2.0-or-later
// The About box: the program's name and version, a notice and an acknowledgement.
#pragma once

#include <QDialog>

#include "ui/qt/DialogBuilder.h"

class CAboutDlg : public QDialog {
    Q_OBJECT

public:
    explicit CAboutDlg(QWidget* parent = nullptr);

    QWidget* Item(int index) const;  // in template order

private:
    DialogItems m_items;
};
