// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/win32/KestroveWindow.h"

#include <string>

#include "ui/ControlIds.h"
#include "ui/DialogTemplate.h"
#include "ui/ResizeLayout.h"
#include "ui/win32/AboutDlg.h"
#include "ui/win32/ResourceIds.h"

namespace {

// Windows 10's dialog manager re-lays a dialog's controls out at their template
// places when the window moves to a screen of another DPI; the resize rule would
// then move them a second time. The window keeps its own layout and lets the dialog
// manager only resize it (the call exists from Windows 10 1703 on).
void KeepOwnLayoutOnDpiChange(HWND window)
{
    using SetBehaviour = BOOL(WINAPI*)(HWND, int, int);
    constexpr int kDisableControlRelayout = 4;
    HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
    if (user32 == nullptr) {
        return;
    }
    FARPROC proc = ::GetProcAddress(user32, "SetDialogDpiChangeBehavior");
    if (proc != nullptr) {
        // Bound by name: the call is missing on older systems.
        reinterpret_cast<SetBehaviour>(reinterpret_cast<void*>(proc))(window, kDisableControlRelayout,
                                                                        kDisableControlRelayout);
    }
}

// Dialog procedures answer most messages through DWLP_MSGRESULT.
INT_PTR Handled(HWND window, LRESULT result = 0)
{
    ::SetWindowLongPtrW(window, DWLP_MSGRESULT, result);
    return TRUE;
}

}  // namespace

CKestroveWindow::CKestroveWindow(HINSTANCE instance, IReportLister& lister)
    : m_instance(instance), m_lister(lister)
{
    m_icon = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(IDI_KESTROVE), IMAGE_ICON,
                                             ::GetSystemMetrics(SM_CXICON), ::GetSystemMetrics(SM_CYICON), 0));
    m_smallIcon = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(IDI_KESTROVE), IMAGE_ICON,
                                                  ::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON),
                                                  0));
}

CKestroveWindow::~CKestroveWindow()
{
    RemoveHelpKeyHook();
    if (m_window != nullptr && !m_modal) {
        ::DestroyWindow(m_window);
    }
    if (m_icon != nullptr) {
        ::DestroyIcon(m_icon);
    }
    if (m_smallIcon != nullptr) {
        ::DestroyIcon(m_smallIcon);
    }
}

INT_PTR CKestroveWindow::DoModal(HWND owner)
{
    m_modal = true;
    m_ended = false;
    const INT_PTR result = ::DialogBoxParamW(m_instance, MAKEINTRESOURCEW(IDD_KESTROVE_MAIN), owner,
                                             &CKestroveWindow::DialogProc, reinterpret_cast<LPARAM>(this));
    m_window = nullptr;
    return result;
}

HWND CKestroveWindow::Create(HWND owner)
{
    m_modal = false;
    m_ended = false;
    return ::CreateDialogParamW(m_instance, MAKEINTRESOURCEW(IDD_KESTROVE_MAIN), owner,
                                &CKestroveWindow::DialogProc, reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK CKestroveWindow::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<CKestroveWindow*>(lParam);
        ::SetWindowLongPtrW(window, DWLP_USER, lParam);
        self->OnInitDialog(window);
        // "List processes" takes the focus itself: checking a back-end radio button
        // gave that button a tab stop ahead of it in the template's order.
        ::SendMessageW(window, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(::GetDlgItem(window, ControlId::ListProcesses)),
                       TRUE);
        return FALSE;
    }
    auto* self = reinterpret_cast<CKestroveWindow*>(::GetWindowLongPtrW(window, DWLP_USER));
    if (self == nullptr || self->m_logic == nullptr) {
        return FALSE;
    }
    if (message == WM_NCDESTROY) {
        self->RemoveHelpKeyHook();
        self->m_window = nullptr;
        return FALSE;
    }
    return self->OnMessage(message, wParam, lParam);
}

void CKestroveWindow::OnInitDialog(HWND window)
{
    m_window = window;
    m_clipboard.SetOwner(window);
    m_report = std::make_unique<CRichEditReportView>(::GetDlgItem(window, ControlId::Report));
    m_batchingLister = std::make_unique<CBatchingLister>(m_lister, *m_report);
    m_logic = std::make_unique<CKestroveTestDlg>(*this, *m_report, m_clipboard, *m_batchingLister);

    // The mode box's items (the resource compiler has no initialisation data for them).
    for (const wchar_t* name : kListModeNames) {
        ::SendDlgItemMessageW(window, ControlId::ListMode, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    }

    // The size notification of the window's creation came before this procedure was
    // in place: this one records the rectangle the resize rule starts from.
    m_logic->OnSize(SizeType::Restored, OuterRect());

    // The About entry at the end of the system menu.
    wchar_t about[128] = {};
    if (::LoadStringW(m_instance, IDS_ABOUT_MENU, about, static_cast<int>(std::size(about))) > 0) {
        if (HMENU menu = ::GetSystemMenu(window, FALSE)) {
            ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            ::AppendMenuW(menu, MF_STRING, CommandId::About, about);
        }
    }
    ::SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_icon));
    ::SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_smallIcon));
    KeepOwnLayoutOnDpiChange(window);
    InstallHelpKeyHook();

    m_logic->OnInitDialog();
}

INT_PTR CKestroveWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        OnCommand(LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    case WM_SYSCOMMAND:
        if (CKestroveTestDlg::IsAboutCommand(static_cast<unsigned>(wParam))) {
            ShowAbout();
            return Handled(m_window);
        }
        return FALSE;
    case WM_HELP:  // F1
        ShowAbout();
        return Handled(m_window, TRUE);
    case WM_SIZE:
        m_logic->OnSize(static_cast<int>(wParam), OuterRect());
        return Handled(m_window);
    case WM_GETMINMAXINFO: {
        // The system has filled in its defaults; only the minimum changes.
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        info->ptMinTrackSize.x = CKestroveTestDlg::kMinTrackWidth;
        info->ptMinTrackSize.y = CKestroveTestDlg::kMinTrackHeight;
        return Handled(m_window);
    }
    case WM_PAINT:
        if (::IsIconic(m_window)) {
            PaintMinimisedIcon();
            return Handled(m_window);
        }
        return FALSE;
    case WM_QUERYDRAGICON:
        return reinterpret_cast<INT_PTR>(m_icon);
    default:
        return FALSE;
    }
}

void CKestroveWindow::OnCommand(int id, int code)
{
    if (id == IDOK || id == IDCANCEL) {
        End(id);
        return;
    }
    if (id == ControlId::ListMode) {
        if (code == CBN_SELCHANGE) {
            m_logic->OnModeChange();
        }
        return;
    }
    if (code != BN_CLICKED) {
        return;
    }
    if (id == ControlId::CopyAll) {
        // The export moves the selection once per line: the view draws once, after it.
        m_report->BeginUpdate();
        m_logic->OnCommand(id);
        m_report->EndUpdate();
        return;
    }
    m_logic->OnCommand(id);
}

// F1 on any control of the window opens the About box. The dialog manager hands every
// key of its loop (and of IsDialogMessageW) to this filter first; Wine sends no
// WM_HELP for F1, and taking the key here keeps Windows from sending one as well, so
// the box opens once per press.
namespace {
CKestroveWindow* g_helpKeyWindow = nullptr;  // the one window of the thread that has the hook
}

void CKestroveWindow::InstallHelpKeyHook()
{
    if (m_helpKeyHook != nullptr || g_helpKeyWindow != nullptr) {
        return;
    }
    m_helpKeyHook = ::SetWindowsHookExW(WH_MSGFILTER, &CKestroveWindow::HelpKeyFilter, nullptr,
                                        ::GetCurrentThreadId());
    if (m_helpKeyHook != nullptr) {
        g_helpKeyWindow = this;
    }
}

void CKestroveWindow::RemoveHelpKeyHook()
{
    if (m_helpKeyHook == nullptr) {
        return;
    }
    ::UnhookWindowsHookEx(m_helpKeyHook);
    m_helpKeyHook = nullptr;
    g_helpKeyWindow = nullptr;
}

LRESULT CALLBACK CKestroveWindow::HelpKeyFilter(int code, WPARAM wParam, LPARAM lParam)
{
    constexpr UINT kKeyF1 = 0x004D;  // WM_KEYF1, which Windows turns into WM_HELP
    const auto* msg = reinterpret_cast<const MSG*>(lParam);
    CKestroveWindow* self = g_helpKeyWindow;
    if (code == MSGF_DIALOGBOX && msg != nullptr && self != nullptr && self->m_window != nullptr &&
        (msg->hwnd == self->m_window || ::IsChild(self->m_window, msg->hwnd))) {
        if (msg->message == WM_KEYDOWN && msg->wParam == VK_F1) {
            self->ShowAbout();
            return TRUE;
        }
        if (msg->message == WM_KEYUP && msg->wParam == VK_F1) {
            return TRUE;
        }
        if (msg->message == kKeyF1) {
            return TRUE;
        }
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

void CKestroveWindow::End(INT_PTR result)
{
    m_ended = true;
    m_result = result;
    if (m_modal) {
        ::EndDialog(m_window, result);
    } else {
        ::ShowWindow(m_window, SW_HIDE);
    }
}

void CKestroveWindow::ShowAbout()
{
    CAboutDlg::DoModal(m_instance, m_window);
}

void CKestroveWindow::PaintMinimisedIcon()
{
    PAINTSTRUCT paint;
    HDC dc = ::BeginPaint(m_window, &paint);
    ::SendMessageW(m_window, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    RECT client;
    ::GetClientRect(m_window, &client);
    const DialogRect at = CKestroveTestDlg::MinimisedIconRect(client.right - client.left, client.bottom - client.top,
                                                              ::GetSystemMetrics(SM_CXICON),
                                                              ::GetSystemMetrics(SM_CYICON));
    ::DrawIcon(dc, at.left, at.top, m_icon);
    ::EndPaint(m_window, &paint);
}

HWND CKestroveWindow::Item(int id) const
{
    for (HWND child = ::GetWindow(m_window, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (::GetDlgCtrlID(child) == id) {
            return child;
        }
    }
    return nullptr;
}

int CKestroveWindow::GetCheck(int id) const
{
    HWND item = Item(id);
    return item != nullptr && ::SendMessageW(item, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
}

void CKestroveWindow::SetCheck(int id, int state)
{
    if (HWND item = Item(id)) {
        ::SendMessageW(item, BM_SETCHECK, state != 0 ? BST_CHECKED : BST_UNCHECKED, 0);
    }
}

bool CKestroveWindow::IsControlEnabled(int id) const
{
    HWND item = Item(id);
    return item != nullptr && ::IsWindowEnabled(item) != FALSE;
}

void CKestroveWindow::EnableControl(int id, bool enabled)
{
    if (HWND item = Item(id)) {
        ::EnableWindow(item, enabled ? TRUE : FALSE);
    }
}

void CKestroveWindow::ShowControl(int id, bool shown)
{
    if (HWND item = Item(id)) {
        ::ShowWindow(item, shown ? SW_SHOW : SW_HIDE);
    }
}

int CKestroveWindow::GetCurSel(int id) const
{
    HWND item = Item(id);
    if (item == nullptr) {
        return -1;
    }
    const LRESULT selected = ::SendMessageW(item, CB_GETCURSEL, 0, 0);
    return selected == CB_ERR ? -1 : static_cast<int>(selected);
}

void CKestroveWindow::SetCurSel(int id, int index)
{
    if (HWND item = Item(id)) {
        ::SendMessageW(item, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    }
}

void CKestroveWindow::SetControlText(int id, std::wstring_view text)
{
    if (HWND item = Item(id)) {
        const std::wstring terminated(text);
        ::SetWindowTextW(item, terminated.c_str());
    }
}

std::vector<int> CKestroveWindow::ChildIds() const
{
    std::vector<int> ids;
    for (HWND child = ::GetWindow(m_window, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
        ids.push_back(::GetDlgCtrlID(child));
    }
    return ids;
}

DialogRect CKestroveWindow::ChildRect(int id) const
{
    HWND item = Item(id);
    RECT rect = {};
    if (item == nullptr || !::GetWindowRect(item, &rect)) {
        return {};
    }
    ::MapWindowPoints(nullptr, m_window, reinterpret_cast<POINT*>(&rect), 2);
    return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

void CKestroveWindow::MoveChild(int id, const DialogRect& rect)
{
    HWND item = Item(id);
    if (item == nullptr) {
        return;
    }
    // A control whose size stays is only moved: a drop-down list's window is taller
    // than its closed rectangle, and giving it that rectangle would close up its list.
    if (ChildRect(id).width == rect.width && ChildRect(id).height == rect.height) {
        ::SetWindowPos(item, nullptr, rect.left, rect.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return;
    }
    ::MoveWindow(item, rect.left, rect.top, rect.width, rect.height, TRUE);
}

void CKestroveWindow::SuspendDrawing(bool suspend)
{
    ::LockWindowUpdate(suspend ? m_window : nullptr);
}

void CKestroveWindow::ShowWaitCursor(bool show)
{
    if (show) {
        m_cursorBeforeWait = ::SetCursor(SystemWaitCursor());
    } else {
        ::SetCursor(m_cursorBeforeWait != nullptr ? m_cursorBeforeWait : SystemArrowCursor());
        m_cursorBeforeWait = nullptr;
    }
}

DialogRect CKestroveWindow::OuterRect() const
{
    RECT rect = {};
    ::GetWindowRect(m_window, &rect);
    return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}
