// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/cli/OutputFile.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>

#include "app/cli/SystemPaths.h"

namespace fs = std::filesystem;

fs::path RandomTemporaryBeside(const fs::path& target)
{
    // Static, so it is seeded once per run from random_device and the clock, and each call draws
    // another number.
    static std::mt19937_64 generator = [] {
        std::random_device device;
        const auto stamp = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        std::seed_seq seed{device(), device(), device(), static_cast<unsigned>(stamp), static_cast<unsigned>(stamp >> 32)};
        return std::mt19937_64(seed);
    }();
    char suffix[24] = {};
    // ".tmp-" plus 16 hex digits plus the terminator is 22 characters, which fits the 24.
    std::snprintf(suffix, sizeof(suffix), ".tmp-%016llx", static_cast<unsigned long long>(generator()));
    fs::path name = ".";
    name += target.filename().native();
    name += suffix;
    return target.parent_path() / name;
}

std::string CannotWrite(const fs::path& given, const fs::path& meant, const std::string& reason)
{
    std::string message = "cannot write '" + ShownPath(given) + "'";
    // The link's target is named only when it differs from the name given.
    if (meant != given) {
        message += " (the link names '" + ShownPath(meant) + "')";
    }
    return message + ": " + reason;
}
