// SPDX-License-Identifier: GPL-2.0-or-later
// The window's recognition rows: the built-in ones and the user's own signature file
// (%APPDATA%\Kestrove\signatures.tsv). A file that is refused is named in a message
// box and none of its rows is used; the window then recognises with the built-in rows.
#pragma once

#include "recognition/SignatureTables.h"
#include "ui/win32/Win32Headers.h"

CSignatureTables LoadUserSignatures(HWND owner);
