// SPDX-License-Identifier: GPL-2.0-or-later
// The /usr merge: on a merged system /bin, /sbin, /lib and their kind are links into
// /usr, so one file has two names. Package lists still carry the old names while the
// kernel names mapped files by the new ones; both are brought to the /usr form.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sys {

class CUsrMerge {
public:
    // Top-level directory name and the path below the root it leads to, e.g.
    // {"lib", "usr/lib"}.
    using Alias = std::pair<std::string, std::string>;

    CUsrMerge() = default;
    explicit CUsrMerge(std::vector<Alias> aliases) : m_aliases(std::move(aliases)) {}

    // The links at the top of root that lead into root's usr directory. A root that
    // cannot be read has none.
    static CUsrMerge Read(const std::string& root);

    // Writes the /usr form of an absolute path into out and returns true when its first
    // directory is an alias ("/lib/x.so" -> "/usr/lib/x.so", "/bin" -> "/usr/bin");
    // returns false, leaving out alone, when the path is already in its only form.
    bool Rewrite(std::string_view path, std::string& out) const;

    // The /usr form of a path.
    std::string Canonical(std::string_view path) const;

    // Every name of the file at path: its /usr form first, then its names through the
    // aliases ("/usr/lib/x.so", "/lib/x.so").
    std::vector<std::string> Names(std::string_view path) const;

    const std::vector<Alias>& Aliases() const { return m_aliases; }

private:
    std::vector<Alias> m_aliases;
};

}  // namespace sys
