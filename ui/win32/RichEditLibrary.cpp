// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/win32/RichEditLibrary.h"

// A failed load leaves m_module null, which Loaded reports and the destructor skips.
CRichEditLibrary::CRichEditLibrary() : m_module(::LoadLibraryW(kLibraryName)) {}

CRichEditLibrary::~CRichEditLibrary()
{
    if (m_module != nullptr) {
        ::FreeLibrary(m_module);
    }
}
