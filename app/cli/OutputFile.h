// SPDX-License-Identifier: GPL-2.0-or-later
// Writing a report to the file named with --output. Readers that look at a regular file
// meanwhile (a metrics collector, a log shipper) see the old file or the new one, never
// half of it; a device, FIFO or socket takes the bytes as they come. Each system has its
// own part (linux/, win32/).
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

// Another name for a temporary file beside target at each call.
using TemporaryNames = std::function<std::filesystem::path(const std::filesystem::path& target)>;

// A dot, the target's name (textfile collectors read only *.prom, other readers skip dot
// files) and a random suffix that no other writer picks.
std::filesystem::path RandomTemporaryBeside(const std::filesystem::path& target);

// Writes bytes to the file given:
//  - a regular file, or one not there yet, is replaced in one step: the bytes go to a
//    temporary file beside it that is made as a new file only (a name that exists, a
//    link included, is neither followed nor changed; the next name is tried), takes the
//    old file's permissions (its mode, and its owner when run as root; on Windows its
//    security descriptor) and is renamed over it;
//  - a symbolic link: the file it names is replaced so, and the link stays;
//  - a device, FIFO or socket (on Windows a console, NUL or a pipe): the bytes are
//    written straight into it, with no temporary file and no rename;
//  - a directory is refused.
// On failure returns false with a one-line message that names the file as given and
// the system's reason; a replaced file is then as it was and no temporary file is left.
bool WriteOutputFile(const std::filesystem::path& given, std::string_view bytes, std::string& error,
                     const TemporaryNames& names = RandomTemporaryBeside);

// The message for a failure with the file as given, and the file a link led to where
// that is another.
std::string CannotWrite(const std::filesystem::path& given, const std::filesystem::path& meant,
                        const std::string& reason);
