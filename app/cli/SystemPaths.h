// SPDX-License-Identifier: GPL-2.0-or-later
// File names as each system has them (linux/, win32/): from the command line, in
// messages, and the rename that puts a new file in an old one's place.
#pragma once

#include <filesystem>
#include <string>

// The file an argument names. Linux takes the bytes as they are; Windows reads them in
// the user's ANSI code page, as the C runtime hands them over.
std::filesystem::path PathOfArgument(const std::string& argument);

// A file's name for a message in the user's code page.
std::string ShownPath(const std::filesystem::path& path);

// Puts the file from in the place of the file to, in one step: a reader that opens to
// meanwhile finds the old file or the new one, never a mix. On failure both files are
// as they were and error holds a one-line reason.
bool RenameOver(const std::filesystem::path& from, const std::filesystem::path& to, std::string& error);
