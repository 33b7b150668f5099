// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/cli/SystemPaths.h"

#include "text/CodePage.h"

std::vector<std::string> ProgramArguments(int argc, char** argv)
{
    // argv[0] is skipped, and an argc of 0 or 1 gives no arguments.
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

std::filesystem::path PathOfArgument(const std::string& argument)
{
    return std::filesystem::path(argument);
}

std::wstring ArgumentText(const std::string& text)
{
    // Arguments are decoded through the user's code page.
    return sys::CodePageToWide(text);
}

std::string ShownPath(const std::filesystem::path& path)
{
    // The native bytes are returned unchanged, matching ProgramArguments' encoding.
    return path.string();
}
