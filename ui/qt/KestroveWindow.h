// SPDX-License-Identifier: GPL-2.0-or-later
// The main window in Qt: template 102 built as widgets, with the dialog's logic
// behind it. The window is the logic's controls; its events go to the logic.
#pragma once

#include <QDialog>

#include <memory>

#include "ui/DialogControls.h"
#include "ui/DialogUnits.h"
#include "ui/KestroveTestDlg.h"
#include "ui/qt/DialogBuilder.h"
#include "ui/qt/QtClipboard.h"

class CQtReportView;
class IReportLister;

class CKestroveWindow : public QDialog, public IDialogControls {
    Q_OBJECT

public:
    // Builds the controls and runs the dialog's initialisation, the first listing
    // included. The lister must outlive the window.
    explicit CKestroveWindow(IReportLister& lister, QWidget* parent = nullptr);
    ~CKestroveWindow() override;

    CKestroveTestDlg& Logic() { return *m_logic; }
    CQtReportView& Report() { return *m_report; }
    QWidget* Control(int id) const { return m_items.Find(id); }
    const DialogBaseUnits& BaseUnits() const { return m_units; }

    // The About box, modal.
    void ShowAbout();

    // IDialogControls
    int GetCheck(int id) const override;
    void SetCheck(int id, int state) override;
    bool IsControlEnabled(int id) const override;
    void EnableControl(int id, bool enabled) override;
    int GetCurSel(int id) const override;
    void SetCurSel(int id, int index) override;
    void SetControlText(int id, std::wstring_view text) override;
    void ShowControl(int id, bool shown) override;
    std::vector<int> ChildIds() const override;
    DialogRect ChildRect(int id) const override;
    void MoveChild(int id, const DialogRect& rect) override;
    void SuspendDrawing(bool suspend) override;
    void ShowWaitCursor(bool show) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void ConnectCommands();
    void UpdateMinimumSize();
    DialogRect OuterRect() const;

    DialogBaseUnits m_units;
    CQtReportView* m_report = nullptr;  // a child widget
    CQtClipboard m_clipboard;
    DialogItems m_items;
    std::unique_ptr<CKestroveTestDlg> m_logic;
    bool m_sized = false;  // the first size notification has been made
};
