// SPDX-License-Identifier: GPL-2.0-or-later
// 8-bit text at the program's edges (emulation files in; the clipboard and the
// terminal out) in a code page. The user's code page is the ANSI code page on Windows
// and the character set of the C library's locale elsewhere; a character it lacks
// becomes its default character ("?"), bytes that do not decode become U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace sys {

class CodePage {
public:
    virtual ~CodePage() = default;
    virtual std::wstring ToWide(std::string_view bytes) const = 0;
    virtual std::string FromWide(std::wstring_view text) const = 0;
};

// The user's code page, for the program's whole run.
const CodePage& UserCodePage();

// Fixed code pages, whatever the user's is: UTF-8, and ISO 8859-1 (each byte its own
// character; a character above U+00FF becomes "?").
const CodePage& Utf8CodePage();
const CodePage& Latin1CodePage();

inline std::wstring CodePageToWide(std::string_view bytes) { return UserCodePage().ToWide(bytes); }
inline std::string WideToCodePage(std::wstring_view text) { return UserCodePage().FromWide(text); }

}  // namespace sys
