// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/cli/OutputFile.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <system_error>

#include "app/cli/SystemPaths.h"

namespace fs = std::filesystem;

namespace {

// A name beside the target that no other writer picks: the target's name with a
// leading dot (textfile collectors read only *.prom, other readers skip dot files)
// and a suffix unique to this run and write.
fs::path TemporaryBeside(const fs::path& target)
{
    static std::atomic<unsigned> sequence{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    fs::path name = ".";
    name += target.filename().native();
    name += ".tmp-" + std::to_string(stamp) + "-" + std::to_string(sequence.fetch_add(1));
    return target.parent_path() / name;
}

}  // namespace

bool ReplaceFileAtomically(const fs::path& target, std::string_view bytes, std::string& error)
{
    if (target.filename().empty()) {
        error = "'" + ShownPath(target) + "' names no file";
        return false;
    }
    const fs::path temporary = TemporaryBeside(target);
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) {
            error = "cannot write '" + ShownPath(temporary) + "'";
            return false;
        }
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::error_code ignored;
            fs::remove(temporary, ignored);
            error = "cannot write '" + ShownPath(temporary) + "'";
            return false;
        }
    }
    if (!RenameOver(temporary, target, error)) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return false;
    }
    return true;
}
