// SPDX-License-Identifier: GPL-2.0-or-later
#include "sources/linux/packages/UsrMerge.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include "sources/linux/system/FileDescriptor.h"

namespace sys {

namespace {

// "usr/lib", "/usr/lib" and "./usr/lib/" all lead to "usr/lib"; a target that climbs
// out or goes elsewhere is no part of the merge.
bool IntoUsr(std::string_view target, std::string& below)
{
    // Leading slashes and "./" pairs are stripped in any mix, so "/./usr/lib" becomes "usr/lib".
    while (!target.empty() && (target.front() == '/' || target.starts_with("./"))) {
        target.remove_prefix(target.front() == '/' ? 1 : 2);
    }
    // Trailing slashes go too, so "usr/lib/" and "usr/lib" give the same alias.
    while (!target.empty() && target.back() == '/') {
        target.remove_suffix(1);
    }
    // A size of 4 is "usr/" alone, which names no directory below usr; ".." anywhere, or "/./"
    // inside, rejects targets that could leave usr or name it another way.
    if (!target.starts_with("usr/") || target.size() == 4 || target.find("..") != std::string_view::npos ||
        target.find("/./") != std::string_view::npos) {
        return false;
    }
    below = target;
    return true;
}

}  // namespace

CUsrMerge CUsrMerge::Read(const std::string& root)
{
    std::vector<Alias> aliases;
    // An empty root reads the running system's own "/".
    CFileDescriptor directory(::open(root.empty() ? "/" : root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory.Valid()) {
        return CUsrMerge();
    }
    // The listing takes a descriptor of its own; the links are read through this one.
    const int copy = ::fcntl(directory.Get(), F_DUPFD_CLOEXEC, 0);
    // On success fdopendir owns copy and closedir closes it; only when fdopendir fails must copy
    // be closed here.
    DIR* listing = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (listing == nullptr) {
        if (copy >= 0) {
            ::close(copy);
        }
        return CUsrMerge();
    }
    while (const dirent* entry = ::readdir(listing)) {
        // DT_UNKNOWN comes from file systems that leave d_type unset; readlinkat then settles it,
        // since it fails on anything but a link.
        if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) {
            continue;
        }
        char target[256];
        // readlinkat writes no terminator, and a result of the full 256 bytes may be cut, so only
        // shorter results are kept.
        const ssize_t length = ::readlinkat(directory.Get(), entry->d_name, target, sizeof target);
        std::string below;
        if (length > 0 && static_cast<std::size_t>(length) < sizeof target &&
            IntoUsr(std::string_view(target, static_cast<std::size_t>(length)), below)) {
            aliases.emplace_back(entry->d_name, std::move(below));
        }
    }
    ::closedir(listing);
    return CUsrMerge(std::move(aliases));
}

bool CUsrMerge::Rewrite(std::string_view path, std::string& out) const
{
    // The path needs "/" and at least one more character.
    if (path.size() < 2 || path.front() != '/') {
        return false;
    }
    const std::size_t end = path.find('/', 1);
    // "/lib/x.so" gives end 4 and first "lib"; "/bin" has no second slash and gives "bin".
    const std::string_view first = path.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1);
    // "//x" has an empty first directory, which no alias matches.
    if (first.empty()) {
        return false;
    }
    for (const Alias& alias : m_aliases) {
        // Most paths start with /usr: the first letter settles them (the index asks
        // this of every path that a package lists).
        if (first[0] == alias.first[0] && first == alias.first) {
            out.assign(1, '/');
            out += alias.second;
            // The rest keeps its leading slash: "/lib/x.so" becomes "/usr/lib" + "/x.so".
            out += path.substr(1 + first.size());
            return true;
        }
    }
    return false;
}

std::string CUsrMerge::Canonical(std::string_view path) const
{
    std::string out;
    return Rewrite(path, out) ? out : std::string(path);
}

std::vector<std::string> CUsrMerge::Names(std::string_view path) const
{
    const std::string canonical = Canonical(path);
    std::vector<std::string> names{canonical};
    for (const Alias& alias : m_aliases) {
        // length counts the leading slash: alias "usr/lib" gives 8, and "/usr/lib/x.so"[8] is '/'.
        const std::size_t length = 1 + alias.second.size();
        // Testing the character after the prefix keeps "/usr/lib64/x" from matching alias
        // "usr/lib".
        if (canonical.size() >= length && canonical.compare(1, alias.second.size(), alias.second) == 0 &&
            (canonical.size() == length || canonical[length] == '/')) {
            names.push_back("/" + alias.first + canonical.substr(length));
        }
    }
    return names;
}

}  // namespace sys
