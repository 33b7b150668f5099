// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/cli/SystemPaths.h"

#include <system_error>


#include "text/CodePage.h"

std::vector<std::string> ProgramArguments(int argc, char** argv)
{
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

std::filesystem::path PathOfArgument(const std::string& argument)
{
    return std::filesystem::path(argument);
}

std::wstring ArgumentText(const std::string& text)
{
    return sys::CodePageToWide(text);
}

std::string ShownPath(const std::filesystem::path& path)
{
    return path.string();
}

// rename(2) replaces the name in one step.
bool RenameOver(const std::filesystem::path& from, const std::filesystem::path& to, std::string& error)
{
    std::error_code failure;
    std::filesystem::rename(from, to, failure);
    if (failure) {
        error = "cannot replace '" + ShownPath(to) + "': " + failure.message();
        return false;
    }
    return true;
}
