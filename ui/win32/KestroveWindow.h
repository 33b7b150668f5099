// SPDX-License-Identifier: GPL-2.0-or-later
// The main window of the native program: dialog template 102 run by the system's
// dialog manager, with the dialog's logic behind it. The window is the logic's
// controls; its messages go to the logic.
#pragma once

#include <memory>
#include <vector>

#include "ui/DialogControls.h"
#include "ui/KestroveTestDlg.h"
#include "ui/win32/BatchingLister.h"
#include "ui/win32/RichEditReportView.h"
#include "ui/win32/Win32Clipboard.h"
#include "ui/win32/Win32Headers.h"

class IReportLister;

class CKestroveWindow : public IDialogControls {
public:
    // The resources (templates 102 and 100, string 101, icon 128) come from the
    // module given; the rich-edit library must be loaded. The lister must outlive
    // the window.
    CKestroveWindow(HINSTANCE instance, IReportLister& lister);
    ~CKestroveWindow() override;
    CKestroveWindow(const CKestroveWindow&) = delete;
    CKestroveWindow& operator=(const CKestroveWindow&) = delete;

    // Runs the dialog modally (DialogBoxParamW) and returns how it ended: IDOK for
    // "Exit", IDCANCEL for Escape and the close box; -1 if it could not be made.
    INT_PTR DoModal(HWND owner = nullptr);

    // The same dialog without its own message loop (the caller's loop passes messages
    // through IsDialogMessageW); "Exit", Escape and the close box hide it. Null if it
    // could not be made.
    HWND Create(HWND owner = nullptr);

    HWND Window() const { return m_window; }
    bool Ended() const { return m_ended; }
    INT_PTR Result() const { return m_result; }
    HICON Icon() const { return m_icon; }
    CKestroveTestDlg& Logic() { return *m_logic; }
    CRichEditReportView& Report() { return *m_report; }
    // A control by id (the label's id is ControlId::Static); null when there is none.
    HWND Item(int id) const;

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

private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnInitDialog(HWND window);
    void OnCommand(int id, int code);
    void PaintMinimisedIcon();
    void End(INT_PTR result);
    void InstallHelpKeyHook();
    void RemoveHelpKeyHook();
    static LRESULT CALLBACK HelpKeyFilter(int code, WPARAM wParam, LPARAM lParam);
    DialogRect OuterRect() const;

    HINSTANCE m_instance;
    IReportLister& m_lister;
    HWND m_window = nullptr;
    bool m_modal = false;
    bool m_ended = false;
    INT_PTR m_result = 0;
    HICON m_icon = nullptr;       // the application's icon at the system's icon size
    HICON m_smallIcon = nullptr;  // the same at the small icon size, for the caption
    HCURSOR m_cursorBeforeWait = nullptr;
    HHOOK m_helpKeyHook = nullptr;
    CWin32Clipboard m_clipboard;
    std::unique_ptr<CRichEditReportView> m_report;
    std::unique_ptr<CBatchingLister> m_batchingLister;
    std::unique_ptr<CKestroveTestDlg> m_logic;
};
