// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/ui/win32/WindowTestSupport.h"

#include <filesystem>
#include <fstream>
#include <utility>

// The body runs only after m_library has been constructed, so the class named by kClassName is
// used after the library member exists; if creation fails, m_control stays null.
CTestRichEdit::CTestRichEdit(int width, int height)
{
    m_control = ::CreateWindowExW(0, CRichEditLibrary::kClassName, L"",
                                  WS_POPUP | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | ES_AUTOHSCROLL | WS_BORDER |
                                      WS_VSCROLL | WS_HSCROLL,
                                  0, 0, width, height, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
}

CTestRichEdit::~CTestRichEdit()
{
    if (m_control != nullptr) {
        ::DestroyWindow(m_control);
    }
}

namespace {

// The clipboard, open for one scope (a test may find it held for a moment by the
// system's own clipboard handling, so it tries a few times).
class CClipboardRead {
public:
    // At most 50 tries 10 ms apart, so it waits about half a second before IsOpen reports false.
    CClipboardRead()
    {
        for (int i = 0; i < 50 && !m_open; ++i) {
            m_open = ::OpenClipboard(nullptr) != FALSE;
            if (!m_open) {
                ::Sleep(10);
            }
        }
    }
    ~CClipboardRead()
    {
        if (m_open) {
            ::CloseClipboard();
        }
    }
    // Copying would close the clipboard twice.
    CClipboardRead(const CClipboardRead&) = delete;
    CClipboardRead& operator=(const CClipboardRead&) = delete;
    bool IsOpen() const { return m_open; }

private:
    bool m_open = false;
};

}  // namespace

std::optional<std::string> ClipboardBytes()
{
    // The handle from GetClipboardData belongs to the clipboard, so the reader stays open until
    // the copy is made and the function returns.
    const CClipboardRead clipboard;
    if (!clipboard.IsOpen()) {
        return std::nullopt;
    }
    HANDLE data = ::GetClipboardData(CF_TEXT);
    if (data == nullptr) {
        return std::nullopt;
    }
    const auto* bytes = static_cast<const char*>(::GlobalLock(data));
    if (bytes == nullptr) {
        return std::nullopt;
    }
    // The block can be larger than the text, so the text ends at the first zero byte, and
    // GlobalSize bounds the search if there is none.
    std::string text(bytes, ::strnlen(bytes, ::GlobalSize(data)));
    ::GlobalUnlock(data);
    return text;
}

std::optional<std::wstring> ClipboardWideText()
{
    const CClipboardRead clipboard;
    if (!clipboard.IsOpen()) {
        return std::nullopt;
    }
    HANDLE data = ::GetClipboardData(CF_UNICODETEXT);
    if (data == nullptr) {
        return std::nullopt;
    }
    const auto* text = static_cast<const wchar_t*>(::GlobalLock(data));
    if (text == nullptr) {
        return std::nullopt;
    }
    // GlobalSize counts bytes, so it is divided into wide units to bound wcsnlen.
    std::wstring copy(text, ::wcsnlen(text, ::GlobalSize(data) / sizeof(wchar_t)));
    ::GlobalUnlock(data);
    return copy;
}

std::vector<UINT> ClipboardFormats()
{
    std::vector<UINT> formats;
    const CClipboardRead clipboard;
    if (clipboard.IsOpen()) {
        // Each call takes the previous format and returns the next; 0 ends the list, which happens
        // after the last format or on failure.
        for (UINT format = ::EnumClipboardFormats(0); format != 0; format = ::EnumClipboardFormats(format)) {
            formats.push_back(format);
        }
    }
    return formats;
}

void EmptyTheClipboard()
{
    const CClipboardRead clipboard;
    if (clipboard.IsOpen()) {
        ::EmptyClipboard();
    }
}

void PumpMessages(HWND dialog)
{
    MSG msg;
    // The loop returns as soon as the queue is empty and does not wait for more; a message
    // IsDialogMessageW takes is not dispatched a second time.
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (dialog == nullptr || !::IsDialogMessageW(dialog, &msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
}

namespace {

// One slot for the whole process: a second WhenModalLoopRuns before the first timer fires replaces
// the action, so the first timer runs the second action and the second timer finds the slot empty.
std::function<void()>& PendingAction()
{
    static std::function<void()> action;
    return action;
}

// Killing the timer first makes it fire once; the slot is emptied before the action runs, so the
// action can schedule another without its own being cleared.
void CALLBACK RunPendingAction(HWND, UINT, UINT_PTR timer, DWORD)
{
    ::KillTimer(nullptr, timer);
    std::function<void()> action = std::move(PendingAction());
    // A moved-from std::function is not guaranteed to be empty, so the slot is cleared explicitly.
    PendingAction() = nullptr;
    if (action) {
        action();
    }
}

}  // namespace

void WhenModalLoopRuns(std::function<void()> action)
{
    // A timer with no window is delivered as a message on this thread, so any loop that
    // dispatches, including a modal one, calls RunPendingAction after about 10 ms.
    PendingAction() = std::move(action);
    ::SetTimer(nullptr, 0, 10, &RunPendingAction);
}

HWND ThreadWindowWithCaption(const wchar_t* caption)
{
    // The lambda captures nothing so that it converts to the callback pointer; the caption and
    // result travel through the LPARAM instead.
    struct Search {
        const wchar_t* caption;
        HWND found;
    } search{caption, nullptr};
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND window, LPARAM param) CALLBACK -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            // Only the first 127 characters are read, so a longer caption cannot match; returning
            // FALSE stops the enumeration at the first match.
            wchar_t text[128] = {};
            ::GetWindowTextW(window, text, 128);
            if (std::wstring(text) == s->caption) {
                s->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Runs on its own thread with a message-only window as the holder; it reports whether it opened
// the clipboard, then holds it until released or for 30 seconds at most.
DWORD WINAPI CClipboardHeldElsewhere::Hold(void* parameter)
{
    auto* self = static_cast<CClipboardHeldElsewhere*>(parameter);
    HWND own = ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    const bool open = ::OpenClipboard(own) != FALSE;
    self->m_holds = open;
    ::SetEvent(self->m_opened);
    ::WaitForSingleObject(self->m_release, 30000);
    if (open) {
        ::CloseClipboard();
    }
    ::DestroyWindow(own);
    return 0;
}

// The events are manual-reset, so a signal set before the other side waits is not lost; the
// constructor waits up to 10 seconds for the thread to try opening.
CClipboardHeldElsewhere::CClipboardHeldElsewhere()
    : m_opened(::CreateEventW(nullptr, TRUE, FALSE, nullptr)), m_release(::CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
    m_thread = ::CreateThread(nullptr, 0, &CClipboardHeldElsewhere::Hold, this, 0, nullptr);
    ::WaitForSingleObject(m_opened, 10000);
}

// Release is signalled before the join so that Hold's wait ends; the events are closed only after
// the thread that uses them has finished.
CClipboardHeldElsewhere::~CClipboardHeldElsewhere()
{
    ::SetEvent(m_release);
    if (m_thread != nullptr) {
        ::WaitForSingleObject(m_thread, 30000);
        ::CloseHandle(m_thread);
    }
    ::CloseHandle(m_opened);
    ::CloseHandle(m_release);
}

// Failures are reported through error and ignored rather than thrown.
CEmulationFolder::CEmulationFolder(const char* processes, const char* services)
{
    namespace fs = std::filesystem;
    std::error_code error;
    m_previous = fs::current_path(error).wstring();
    static int s_folders = 0;
    // The process id and a counter keep folders apart. For example, the second folder in process
    // 1234 is kestrove-window-1234-2 under the temporary directory.
    const fs::path folder = fs::temp_directory_path(error) /
                            (L"kestrove-window-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                             std::to_wstring(++s_folders));
    fs::create_directories(folder, error);
    m_path = folder.wstring();
    // Binary mode writes the fixture bytes unchanged, with no newline translation.
    std::ofstream(folder / "processes.txt", std::ios::binary) << processes;
    std::ofstream(folder / "services.txt", std::ios::binary) << services;
    fs::current_path(folder, error);
}

CEmulationFolder::~CEmulationFolder()
{
    namespace fs = std::filesystem;
    std::error_code error;
    // The previous folder is restored first, so the folder being removed is no longer the current
    // one.
    fs::current_path(m_previous, error);
    fs::remove_all(m_path, error);
}
