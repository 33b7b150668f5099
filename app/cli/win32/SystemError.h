// SPDX-License-Identifier: GPL-2.0-or-later
// The system's own words for a Windows error code, for a message.
#pragma once

#include <windows.h>

#include <string>

// FormatMessageW's text for code, on one line without the closing full stop, in
// UTF-8; "error N" where the system has no text.
std::string SystemErrorText(DWORD code);
