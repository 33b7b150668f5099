// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/cli/StandardStreams.h"

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/cli/win32/SystemError.h"
#include "platform/Types.h"
#include "text/Utf8.h"

namespace {

// Any stream other than Output maps to standard error; GetStdHandle can give null when the process
// has no such stream, which is why the callers test for both null and INVALID_HANDLE_VALUE.
HANDLE HandleOf(StandardStream stream)
{
    return ::GetStdHandle(stream == StandardStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

std::FILE* FileOf(StandardStream stream)
{
    return stream == StandardStream::Output ? stdout : stderr;
}

// GetConsoleMode succeeds only on a console handle, so output redirected to a file or a pipe
// counts as no console here.
bool IsConsole(HANDLE handle)
{
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}

// WriteConsoleW takes a DWORD count of characters and may write fewer than asked.
bool WriteConsole(HANDLE console, std::wstring_view text)
{
    while (!text.empty()) {
        // At most 8192 characters a call; remove_prefix by what was written lets a short write go
        // on from where it stopped, and a write of nothing counts as failure so the loop cannot
        // spin.
        const auto count = static_cast<DWORD>(std::min<std::size_t>(text.size(), 8192));
        DWORD written = 0;
        if (!::WriteConsoleW(console, text.data(), count, &written, nullptr) || written == 0) {
            return false;
        }
        text.remove_prefix(written);
    }
    return true;
}

}  // namespace

bool IsTerminal(StandardStream stream)
{
    return IsConsole(HandleOf(stream));
}

// Only standard output is looked at; true when virtual terminal processing was already on or could
// be turned on.
bool EnableColours()
{
    const HANDLE console = HandleOf(StandardStream::Output);
    DWORD mode = 0;
    if (!IsConsole(console) || !::GetConsoleMode(console, &mode)) {
        return false;
    }
    return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
           ::SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

std::string TextAsFileBytes(std::wstring_view text)
{
    return sys::WideToUtf8(text);
}

bool WriteText(StandardStream stream, std::wstring_view text, std::string* reason)
{
    const HANDLE handle = HandleOf(stream);
    if (IsConsole(handle)) {
        // Earlier output still in the C runtime's buffer is flushed first, so it shows before text
        // written straight to the console.
        std::fflush(FileOf(stream));
        if (WriteConsole(handle, text)) {
            return true;
        }
        if (reason != nullptr) {
            *reason = SystemErrorText(::GetLastError());
        }
        return false;
    }
    // Redirected text goes out as UTF-8 bytes through the C stream.
    return WriteBytes(stream, TextAsFileBytes(text), reason);
}

bool WriteBytes(StandardStream stream, std::string_view bytes, std::string* reason)
{
    // Started without the stream, a program's C runtime takes writes to it as done.
    const HANDLE handle = HandleOf(stream);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        if (reason != nullptr) {
            *reason = SystemErrorText(ERROR_INVALID_HANDLE);
        }
        return false;
    }
    std::FILE* file = FileOf(stream);
    // Text mode would turn every "\n" into "\r\n", the mark-up's own CR LF included.
    ::_setmode(::_fileno(file), _O_BINARY);
    // errno is cleared so a code left by an earlier call is not reported; should fwrite succeed
    // and fflush fail, the code is fflush's instead.
    errno = 0;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    int code = errno;
    const bool flushed = std::fflush(file) == 0;
    if (written && !flushed) {
        code = errno;
    }
    if (written && flushed) {
        return true;
    }
    // A failure that set no errno still gets a reason.
    if (reason != nullptr) {
        *reason = code != 0 ? std::strerror(code) : "write failed";
    }
    return false;
}
