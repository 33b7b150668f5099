// SPDX-License-Identifier: GPL-2.0-or-later
// Arguments and file names as each system has them (linux/, win32/): from the command
// line and in messages.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The program's arguments, the program's name left out. Linux gives them as the bytes
// they are; Windows reads them from the wide command line and gives them as UTF-8, so
// that a file name keeps characters the user's ANSI code page lacks.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// The file an argument names.
std::filesystem::path PathOfArgument(const std::string& argument);

// Text made of arguments and file names (ShownPath), for a message: the bytes of
// ProgramArguments' encoding read back as characters.
std::wstring ArgumentText(const std::string& text);

// A file's name for a message, in the encoding of ProgramArguments.
std::string ShownPath(const std::filesystem::path& path);
