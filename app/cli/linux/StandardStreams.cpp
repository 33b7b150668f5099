#include "app/cli/StandardStreams.h"

#include <unistd.h>

#include <cstdio>

#include "platform/System.h"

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

bool WriteText(StandardStream stream, std::wstring_view text)
{
    return WriteBytes(stream, sys::WideToCodePage(text));
}

bool WriteBytes(StandardStream stream, std::string_view bytes)
{
    std::FILE* file = FileOf(stream);
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fflush(file) == 0 && written;
}
