// SPDX-License-Identifier: GPL-2.0-or-later
// Standard output and standard error as kestrove-cli writes them; each system has its
// own file (linux/, win32/).
#pragma once

#include <string>
#include <string_view>

enum class StandardStream { Output, Error };

// Whether the stream goes to a terminal the user watches (a console on Windows).
bool IsTerminal(StandardStream stream);

// Lets standard output show ANSI colours where it is a terminal: on Windows the
// console's virtual-terminal mode, switched on here. False where they cannot show.
bool EnableColours();

// Writes text in the form the stream shows best: the user's code page on Linux; on
// Windows through the console's wide-character call to a console, so every character
// shows, and as UTF-8 to a pipe or a file. False when the write failed, with the
// system's reason in reason where one is given.
bool WriteText(StandardStream stream, std::wstring_view text, std::string* reason = nullptr);

// The bytes text becomes in a pipe or a file: the user's code page on Linux, UTF-8 on
// Windows.
std::string TextAsFileBytes(std::wstring_view text);

// Writes bytes unchanged, with no line-end translation; false as WriteText.
bool WriteBytes(StandardStream stream, std::string_view bytes, std::string* reason = nullptr);
