// SPDX-License-Identifier: GPL-2.0-or-later
// What the native window's tests share: a rich-edit control of their own, the
// clipboard read back, messages pumped as the dialog manager's loop does, and a
// folder of emulation fixtures that is the current one while a test runs.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/win32/RichEditLibrary.h"
#include "ui/win32/Win32Headers.h"

// A rich-edit control in a window of its own, with the report view's styles.
class CTestRichEdit {
public:
    CTestRichEdit(int width = 400, int height = 300);
    ~CTestRichEdit();
    CTestRichEdit(const CTestRichEdit&) = delete;
    CTestRichEdit& operator=(const CTestRichEdit&) = delete;

    HWND Get() const { return m_control; }

private:
    CRichEditLibrary m_library;
    HWND m_control = nullptr;
};

// The clipboard's CF_TEXT bytes without the terminating zero; none when it holds no text.
std::optional<std::string> ClipboardBytes();
// The clipboard's CF_UNICODETEXT; none when it holds no text.
std::optional<std::wstring> ClipboardWideText();
// The formats on the clipboard, in the order it lists them.
std::vector<UINT> ClipboardFormats();
// Empties the clipboard.
void EmptyTheClipboard();

// Passes the thread's waiting messages on, through the dialog manager for the dialog
// given (as a modal dialog's loop does), until none is left.
void PumpMessages(HWND dialog);

// Runs the action, on this thread, as soon as a modal loop that starts next is
// running (a one-shot timer), for looking into a modal window and closing it.
void WhenModalLoopRuns(std::function<void()> action);

// The top-level window of this thread with the caption, or null.
HWND ThreadWindowWithCaption(const wchar_t* caption);

// A temporary folder with processes.txt and services.txt, made the current folder;
// the previous current folder comes back and the folder goes at the end.
// Another thread holds the clipboard open, with a window of its own (Wine tells
// holders apart by their window), from construction to destruction, as another
// program would.
class CClipboardHeldElsewhere {
public:
    CClipboardHeldElsewhere();
    ~CClipboardHeldElsewhere();
    CClipboardHeldElsewhere(const CClipboardHeldElsewhere&) = delete;
    CClipboardHeldElsewhere& operator=(const CClipboardHeldElsewhere&) = delete;

    bool Holds() const { return m_holds; }

private:
    static DWORD WINAPI Hold(void* self);

    HANDLE m_opened;
    HANDLE m_release;
    HANDLE m_thread;
    bool m_holds = false;
};

class CEmulationFolder {
public:
    CEmulationFolder(const char* processes, const char* services);
    ~CEmulationFolder();
    CEmulationFolder(const CEmulationFolder&) = delete;
    CEmulationFolder& operator=(const CEmulationFolder&) = delete;

    const std::wstring& Path() const { return m_path; }

private:
    std::wstring m_path;
    std::wstring m_previous;
};
