// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/cli/StandardStreams.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>


#include "text/CodePage.h"

namespace {

std::FILE* FileOf(StandardStream stream)
{
    return stream == StandardStream::Output ? stdout : stderr;
}

}  // namespace

bool IsTerminal(StandardStream stream)
{
    // This asks about the file descriptor, not the stdio stream.
    return isatty(stream == StandardStream::Output ? STDOUT_FILENO : STDERR_FILENO) != 0;
}

bool EnableColours()
{
    // Linux has no console mode to switch on, so colours can show exactly where output is a
    // terminal.
    return IsTerminal(StandardStream::Output);
}

std::string TextAsFileBytes(std::wstring_view text)
{
    return sys::WideToCodePage(text);
}

bool WriteText(StandardStream stream, std::wstring_view text, std::string* reason)
{
    return WriteBytes(stream, TextAsFileBytes(text), reason);
}

bool WriteBytes(StandardStream stream, std::string_view bytes, std::string* reason)
{
    std::FILE* file = FileOf(stream);
    // errno is cleared so that a failure which sets no code is reported as "write failed", not as
    // an old code.
    errno = 0;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    int code = errno;
    // Flushing after each write brings failures to light now. A flush error's code is used only
    // when fwrite itself succeeded.
    const bool flushed = std::fflush(file) == 0;
    if (written && !flushed) {
        code = errno;
    }
    if (written && flushed) {
        return true;
    }
    if (reason != nullptr) {
        *reason = code != 0 ? std::strerror(code) : "write failed";
    }
    return false;
}
