// SPDX-License-Identifier: GPL-2.0-or-later
// Builds a dialog's controls from its template: one widget per item, named after its
// id, placed by dialog units of the dialog's font, in tab order.
#pragma once

#include <QIcon>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

#include "ui/DialogTemplate.h"
#include "ui/DialogUnits.h"

class QButtonGroup;

struct DialogItems {
    std::vector<std::pair<int, QWidget*>> widgets;  // in template order
    std::vector<QButtonGroup*> radioGroups;        // each exclusive, in template order

    QWidget* Find(int id) const;
};

// Creates the items as children of dialog. richText makes the widget of a RichText
// item; icon is shown by Icon items.
DialogItems BuildDialogItems(QWidget& dialog, const DialogTemplate& dialogTemplate, const DialogBaseUnits& units,
                             const QIcon& icon, const std::function<QWidget*(QWidget& parent)>& richText);
