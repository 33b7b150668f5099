// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/cli/win32/SystemError.h"

#include "text/Utf8.h"

std::string SystemErrorText(DWORD code)
{
    wchar_t* buffer = nullptr;
    // The system allocates the buffer, freed below with LocalFree; inserts are ignored so a
    // message with %1 placeholders is not expanded.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    std::wstring text = length > 0 && buffer != nullptr ? std::wstring(buffer, length) : std::wstring();
    ::LocalFree(buffer);
    // "Access is denied.\r\n" becomes "Access is denied".
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' || text.back() == L'.')) {
        text.pop_back();
    }
    // For example code 5 with no system text gives "error 5".
    return text.empty() ? "error " + std::to_string(code) : sys::WideToUtf8(text);
}
