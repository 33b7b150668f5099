// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/cli/StandardStreams.h"

#include <unistd.h>

#include <cstdio>


#include "text/CodePage.h"

namespace {

std::FILE* FileOf(StandardStream stream)
{
    return stream == StandardStream::Output ? stdout : stderr;
}

}  // namespace

bool IsTerminal(StandardStream stream)
{
    return isatty(stream == StandardStream::Output ? STDOUT_FILENO : STDERR_FILENO) != 0;
}

bool EnableColours()
{
    return IsTerminal(StandardStream::Output);
}

std::string TextAsFileBytes(std::wstring_view text)
{
    return sys::WideToCodePage(text);
}

bool WriteText(StandardStream stream, std::wstring_view text)
{
    return WriteBytes(stream, TextAsFileBytes(text));
}

bool WriteBytes(StandardStream stream, std::string_view bytes)
{
    std::FILE* file = FileOf(stream);
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fflush(file) == 0 && written;
}
