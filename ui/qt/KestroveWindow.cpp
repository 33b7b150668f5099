// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/qt/KestroveWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QResizeEvent>
#include <QStyle>

#include <algorithm>

#include "ui/ControlIds.h"
#include "ui/ReportLister.h"
#include "ui/qt/AboutDlg.h"
#include "ui/qt/AppIcon.h"
#include "ui/qt/DialogFont.h"
#include "ui/qt/QtReportView.h"

CKestroveWindow::CKestroveWindow(IReportLister& lister, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint)
{
    const DialogTemplate& dialog = MainDialogTemplate();
    setWindowTitle(QString::fromWCharArray(dialog.caption));
    setWindowIcon(KestroveIcon());
    setFont(DialogFont(dialog));
    setSizeGripEnabled(false);
    m_units = BaseUnitsOf(font());
    m_items = BuildDialogItems(*this, dialog, m_units, windowIcon(), [this](QWidget& parentWidget) {
        m_report = new CQtReportView(&parentWidget);
        return m_report;
    });
    resize(m_units.ToPixelsX(dialog.width), m_units.ToPixelsY(dialog.height));

    m_logic = std::make_unique<CKestroveTestDlg>(*this, *m_report, m_clipboard, lister);
    ConnectCommands();
    m_logic->OnInitDialog();
    // The first enabled tab stop takes the focus: "List processes".
    if (QWidget* list = Control(ControlId::ListProcesses)) {
        list->setFocus();
    }
}

CKestroveWindow::~CKestroveWindow() = default;

void CKestroveWindow::ConnectCommands()
{
    for (const int id : {ControlId::ListProcesses, ControlId::UsePsapi, ControlId::UseToolhelp, ControlId::CopyAll}) {
        if (auto* button = qobject_cast<QAbstractButton*>(Control(id))) {
            connect(button, &QAbstractButton::clicked, this, [this, id] { m_logic->OnCommand(id); });
        }
    }
    if (auto* exitButton = qobject_cast<QAbstractButton*>(Control(ControlId::Exit))) {
        connect(exitButton, &QAbstractButton::clicked, this, &QDialog::accept);
    }
    // Only the user's choice is a mode change; the logic's own selections are not.
    if (auto* modes = qobject_cast<QComboBox*>(Control(ControlId::ListMode))) {
        connect(modes, &QComboBox::activated, this, [this] { m_logic->OnModeChange(); });
    }
}

void CKestroveWindow::ShowAbout()
{
    CAboutDlg about(this);
    about.exec();
}

int CKestroveWindow::GetCheck(int id) const
{
    const auto* button = qobject_cast<const QAbstractButton*>(Control(id));
    return button != nullptr && button->isChecked() ? 1 : 0;
}

void CKestroveWindow::SetCheck(int id, int state)
{
    auto* button = qobject_cast<QAbstractButton*>(Control(id));
    if (button == nullptr || button->isChecked() == (state != 0)) {
        return;
    }
    // An exclusive group refuses to uncheck its checked button; the data exchange
    // may still clear a whole group.
    QButtonGroup* group = button->group();
    const bool exclusive = group != nullptr && group->exclusive();
    if (exclusive && state == 0) {
        group->setExclusive(false);
    }
    button->setChecked(state != 0);
    if (exclusive && state == 0) {
        group->setExclusive(true);
    }
}

bool CKestroveWindow::IsControlEnabled(int id) const
{
    const QWidget* widget = Control(id);
    return widget != nullptr && widget->isEnabled();
}

void CKestroveWindow::EnableControl(int id, bool enabled)
{
    if (QWidget* widget = Control(id)) {
        widget->setEnabled(enabled);
    }
}

int CKestroveWindow::GetCurSel(int id) const
{
    const auto* combo = qobject_cast<const QComboBox*>(Control(id));
    return combo != nullptr ? combo->currentIndex() : -1;
}

void CKestroveWindow::SetCurSel(int id, int index)
{
    if (auto* combo = qobject_cast<QComboBox*>(Control(id))) {
        combo->setCurrentIndex(index);
    }
}

void CKestroveWindow::SetControlText(int id, std::wstring_view text)
{
    const QString value = QString::fromWCharArray(text.data(), static_cast<qsizetype>(text.size()));
    if (auto* edit = qobject_cast<QLineEdit*>(Control(id))) {
        edit->setText(value);
    } else if (auto* button = qobject_cast<QAbstractButton*>(Control(id))) {
        button->setText(value);
    }
}

void CKestroveWindow::ShowControl(int id, bool shown)
{
    if (QWidget* widget = Control(id)) {
        widget->setVisible(shown);
    }
}

std::vector<int> CKestroveWindow::ChildIds() const
{
    std::vector<int> ids;
    for (const auto& item : m_items.widgets) {
        ids.push_back(item.first);
    }
    return ids;
}

DialogRect CKestroveWindow::ChildRect(int id) const
{
    const QWidget* widget = Control(id);
    if (widget == nullptr) {
        return {};
    }
    const QRect r = widget->geometry();
    return {r.x(), r.y(), r.width(), r.height()};
}

void CKestroveWindow::MoveChild(int id, const DialogRect& rect)
{
    if (QWidget* widget = Control(id)) {
        widget->setGeometry(rect.left, rect.top, rect.width, rect.height);
    }
}

void CKestroveWindow::SuspendDrawing(bool suspend)
{
    setUpdatesEnabled(!suspend);
}

void CKestroveWindow::ShowWaitCursor(bool show)
{
    if (show) {
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    } else {
        QApplication::restoreOverrideCursor();
    }
}

// The outer rectangle's changes are the client area's, as long as the frame stays
// the same; the client size is what Qt reports reliably on every platform (the
// frame of an X11 window is known only once the window manager has decorated it).
DialogRect CKestroveWindow::OuterRect() const
{
    const QRect frame = frameGeometry();
    return {frame.x(), frame.y(), width(), height()};
}

void CKestroveWindow::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    m_logic->OnSize(isMinimized() ? SizeType::Minimized : SizeType::Restored, OuterRect());
    m_sized = true;
    const QSize notified = size();
    UpdateMinimumSize();
    // A window still being shown takes a new minimum without a notification of its
    // own; the layout must still follow.
    if (size() != notified && !isMinimized()) {
        m_logic->OnSize(SizeType::Restored, OuterRect());
    }
}

void CKestroveWindow::moveEvent(QMoveEvent* event)
{
    QDialog::moveEvent(event);
    if (m_sized) {
        UpdateMinimumSize();
    }
}

// The smallest outer size is 625 by 400; Qt bounds the client area, so the frame
// comes off where it is known.
void CKestroveWindow::UpdateMinimumSize()
{
    const QSize frame = frameGeometry().size() - geometry().size();
    const QSize minimum(std::max(1, CKestroveTestDlg::kMinTrackWidth - frame.width()),
                        std::max(1, CKestroveTestDlg::kMinTrackHeight - frame.height()));
    if (minimumSize() != minimum) {
        setMinimumSize(minimum);
    }
}

void CKestroveWindow::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && m_sized) {
        // Minimising is a size notification that the layout ignores; restoring one
        // brings back the same size and so moves nothing.
        m_logic->OnSize(isMinimized() ? SizeType::Minimized : SizeType::Restored, OuterRect());
    }
}

void CKestroveWindow::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    menu.addAction(QString::fromWCharArray(kAboutMenuText), this, &CKestroveWindow::ShowAbout);
    menu.exec(event->globalPos());
}

void CKestroveWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        ShowAbout();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CKestroveWindow::paintEvent(QPaintEvent* event)
{
    if (!isMinimized()) {
        QDialog::paintEvent(event);
        return;
    }
    // Where a platform paints a minimised window, it shows the icon in the middle.
    const int iconSize = style()->pixelMetric(QStyle::PM_LargeIconSize);
    const DialogRect at = CKestroveTestDlg::MinimisedIconRect(width(), height(), iconSize, iconSize);
    QPainter painter(this);
    windowIcon().paint(&painter, at.left, at.top, at.width, at.height);
}
