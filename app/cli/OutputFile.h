// SPDX-License-Identifier: GPL-2.0-or-later
// Writing a report to a file that readers may be looking at meanwhile (a metrics
// collector, a log shipper): they see the old file or the new one, never half of it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Writes bytes to a temporary file in the target's directory and renames it over the
// target. On failure the target is as it was, no temporary file is left, and error
// holds a one-line reason.
bool ReplaceFileAtomically(const std::filesystem::path& target, std::string_view bytes, std::string& error);
