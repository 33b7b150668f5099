// SPDX-License-Identifier: GPL-2.0-or-later
// The rich-edit control's library, loaded for the life of the window program: its
// window class exists only while the library is loaded.
//
// The report view takes "RichEdit20W" (riched20.dll), which current Windows and Wine
// both offer. The first-generation class "RICHEDIT" (riched32.dll) is an ANSI window
// class: every character of a report outside the user's code page would be lost in
// the view and in the view's own copy, so it is not used.
#pragma once

#include "ui/win32/Win32Headers.h"

class CRichEditLibrary {
public:
    CRichEditLibrary();
    ~CRichEditLibrary();
    CRichEditLibrary(const CRichEditLibrary&) = delete;
    CRichEditLibrary& operator=(const CRichEditLibrary&) = delete;

    // Whether the library, and so the view's window class, is there.
    bool Loaded() const { return m_module != nullptr; }

    // The window class the dialog template names for the report view.
    static constexpr const wchar_t* kClassName = L"RichEdit20W";
    static constexpr const wchar_t* kLibraryName = L"riched20.dll";

private:
    HMODULE m_module;
};
