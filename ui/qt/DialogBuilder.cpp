// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/qt/DialogBuilder.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QString>

#include <iterator>

#include "ui/ControlIds.h"

namespace {

// fromWCharArray with no size reads the wide text up to its terminating zero.
QString TextOf(const DialogItem& item)
{
    return QString::fromWCharArray(item.text);
}

// Creates one item's widget, parented to the dialog. An unknown kind gives null. A RichText item
// gets whatever the callback returns, null included.
QWidget* MakeWidget(QWidget& dialog, const DialogItem& item, const QIcon& icon,
                    const std::function<QWidget*(QWidget& parent)>& richText)
{
    switch (item.kind) {
    case ControlKind::RadioButton: {
        auto* button = new QRadioButton(TextOf(item), &dialog);
        button->setAutoExclusive(false);  // groups are made explicitly below
        return button;
    }
    case ControlKind::CheckBox:
        return new QCheckBox(TextOf(item), &dialog);
    case ControlKind::PushButton:
    case ControlKind::DefaultPushButton: {
        auto* button = new QPushButton(TextOf(item), &dialog);
        // Only a DefaultPushButton item becomes the dialog's default button, the one Enter
        // presses.
        button->setDefault(item.kind == ControlKind::DefaultPushButton);
        return button;
    }
    case ControlKind::StaticText: {
        auto* label = new QLabel(TextOf(item), &dialog);
        label->setTextFormat(Qt::PlainText);  // no mark-up, no mnemonics
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setWordWrap(true);
        return label;
    }
    case ControlKind::Icon: {
        auto* label = new QLabel(&dialog);
        label->setPixmap(icon.pixmap(32, 32));
        return label;
    }
    case ControlKind::ReadOnlyEdit: {
        auto* edit = new QLineEdit(TextOf(item), &dialog);
        edit->setReadOnly(true);
        return edit;
    }
    case ControlKind::DropDownList: {
        auto* combo = new QComboBox(&dialog);
        combo->setEditable(false);
        // The drop-down is always filled with the list-mode names, whatever the item's text, and
        // shows all of them without scrolling.
        for (const wchar_t* name : kListModeNames) {
            combo->addItem(QString::fromWCharArray(name));
        }
        combo->setMaxVisibleItems(static_cast<int>(std::size(kListModeNames)));
        return combo;
    }
    case ControlKind::RichText:
        return richText(dialog);
    }
    return nullptr;
}

}  // namespace

// Searches linearly in template order; the first widget with the id wins and an absent id gives
// null.
QWidget* DialogItems::Find(int id) const
{
    for (const auto& [itemId, widget] : widgets) {
        if (itemId == id) {
            return widget;
        }
    }
    return nullptr;
}

// Creating the widgets in template order also gives them tab order. An item whose widget is null
// is skipped before the group check, so it leaves no entry and does not end a radio group.
DialogItems BuildDialogItems(QWidget& dialog, const DialogTemplate& dialogTemplate, const DialogBaseUnits& units,
                             const QIcon& icon, const std::function<QWidget*(QWidget& parent)>& richText)
{
    DialogItems items;
    QButtonGroup* group = nullptr;
    for (const DialogItem& item : dialogTemplate.items) {
        QWidget* widget = MakeWidget(dialog, item, icon, richText);
        if (widget == nullptr) {
            continue;
        }
        // The object name is the id as decimal text, so the widget can be found by name.
        widget->setObjectName(QString::number(item.id));
        // Dialog units become pixels through the font's base units. An Icon item is forced to
        // 32x32 pixels to match its pixmap.
        const DialogRect rect = units.ToPixels(item.x, item.y, item.width, item.height);
        int height = rect.height;
        if (item.kind == ControlKind::DropDownList) {
            height = widget->sizeHint().height();  // the template gives the open list's height
        } else if (item.kind == ControlKind::Icon) {
            height = 32;
        }
        widget->setGeometry(rect.left, rect.top, item.kind == ControlKind::Icon ? 32 : rect.width, height);
        // A widget that would take Tab focus but is not a tab stop in the template keeps only
        // click focus, so Tab skips it.
        if (!item.tabStop && (widget->focusPolicy() & Qt::TabFocus) != 0) {
            widget->setFocusPolicy(Qt::ClickFocus);
        }
        widget->setEnabled(!item.disabled);

        // A radio group runs from a radio button that starts a group to the next
        // item that starts one.
        if (item.group) {
            // Any item flagged as a group start closes the current group, even when it is not a
            // radio button.
            group = nullptr;
        }
        // Example: radio A (group start), radio B, check box C (group start), radio D gives the
        // groups {A, B} and {D}.
        if (item.kind == ControlKind::RadioButton) {
            if (group == nullptr) {
                group = new QButtonGroup(&dialog);
                group->setExclusive(true);
                items.radioGroups.push_back(group);
            }
            // Within its group the button's id is its template id.
            group->addButton(static_cast<QRadioButton*>(widget), item.id);
        }
        items.widgets.emplace_back(item.id, widget);
    }
    return items;
}
