// SPDX-License-Identifier: GPL-2.0-or-later
// Which dpkg package owns a file: the status file, the file list of every package
// whose files are on disk, and the diversions, read once into a table of path hashes. Paths are compared in their /usr form, so that a package listing
// /lib/x86_64-linux-gnu/libc.so.6 owns /usr/lib/x86_64-linux-gnu/libc.so.6 on a merged
// system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sources/linux/packages/CacheFile.h"
#include "sources/linux/packages/PackageRecord.h"
#include "sources/linux/packages/PackageTexts.h"
#include "sources/linux/packages/UsrMerge.h"

namespace sys {

class CDpkgIndex {
public:
    CDpkgIndex();
    // The tables may lie in the object's own vectors: not copied.
    CDpkgIndex(const CDpkgIndex&) = delete;
    CDpkgIndex& operator=(const CDpkgIndex&) = delete;

    // Reads the database in directory (dpkg's admin directory, normally /var/lib/dpkg).
    // False, with an empty index, when it holds no readable status file.
    // With a cache directory, the index saved there (as dpkg-owners) is taken instead
    // when the database has not changed since it was saved (dpkg replaces the status
    // file and renames the lists into place at every change, so their inodes, sizes
    // and times say so), and an index read afresh is saved there for the next run. A
    // saved index that cannot be read, is damaged or was saved for another state is
    // read past.
    bool Load(const std::string& directory, CUsrMerge merge, const std::string& cacheDirectory = {});

    // Whether the last Load took its index from the cache directory.
    bool FromCache() const { return m_fromCache; }

    // The package that owns the file at path, as dpkg placed it: a file diverted away
    // belongs to the diverting package (to nobody for a local diversion), and the file
    // at a diversion's new name to the package whose file was diverted there.
    std::optional<PackageTexts> Owner(std::string_view path) const;

    // What dpkg recorded of the file at path (the package found as Owner finds it):
    // the package's name and the MD5 digest its md5sums file gives for the file, or why
    // there is none. Nothing when no package owns the file. The digest is looked up
    // under the name the package lists the file by, which differs from path at a
    // diversion's new name and across the /usr merge.
    std::optional<PackageRecord> Recorded(std::string_view path) const;

    // How many listed paths the index holds.
    std::size_t PathCount() const { return m_paths.size(); }

private:
    struct Package {
        std::string name;
        // Its files' names in the info directory without the ending: "bash",
        // "libc6:amd64".
        std::string infoName;
        PackageTexts texts;
    };
    // The package that placed the file at path, and the hash of the name it lists the
    // file by.
    struct Placement {
        std::uint32_t package = 0;
        std::uint64_t listedHash = 0;
    };
    std::optional<Placement> Place(std::string_view path) const;
    struct Diversion {
        std::uint64_t from = 0;
        std::uint64_t to = 0;
        std::string holder;  // empty for a local diversion
    };

    void Clear();
    std::uint64_t HashOf(std::string_view path, std::string& scratch) const;
    bool Read(int admin);
    // The saved index (DpkgIndexFile.cpp). The state of the database that an index was
    // read from, as bytes to compare; the index saved in the cache directory, taken
    // when it was saved in that state; the index saved there.
    std::string StateOf(int admin, const std::string& directory) const;
    bool TakeSaved(const std::string& cacheDirectory, const std::string& state);
    void Save(const std::string& cacheDirectory, const std::string& state) const;
    std::string Saved(const std::string& state) const;
    bool Restore(CFileBytes saved, const std::string& state);
    // The packages that list the path of hash, in status file order.
    std::vector<std::uint32_t> Listers(std::uint64_t hash) const;
    std::size_t GroupOf(std::uint64_t hash) const { return static_cast<std::size_t>(hash >> m_shift); }

    CUsrMerge m_merge;
    std::string m_directory;  // the admin directory read
    std::vector<Package> m_packages;
    // One entry per listed path: the top 44 bits of the hash of its /usr form, and in
    // the low 20 bits the package listing it. Grouped by the top bits of the hash
    // (group g holds [m_groups[g], m_groups[g + 1])), in list order within a group.
    // Paths are kept as hashes only: the lists hold some 10^5 paths, so a path that is
    // listed nowhere matches one that is with a chance of 10^-8, and the table stays a
    // megabyte or two. Grouping is a counting sort: linear, where a comparison sort
    // would be most of the cost of reading the database.
    static constexpr int kPackageBits = 20;
    static constexpr std::uint64_t kPackageMask = (std::uint64_t{1} << kPackageBits) - 1;
    // The two tables lie in m_ownPaths and m_ownGroups when read from the database, in
    // the cache file's bytes when taken from there.
    std::span<const std::uint64_t> m_paths;
    std::span<const std::uint32_t> m_groups;
    std::vector<std::uint64_t> m_ownPaths;
    std::vector<std::uint32_t> m_ownGroups;
    CFileBytes m_saved;
    int m_shift = 63;
    std::vector<Diversion> m_diversions;
    bool m_fromCache = false;
};

}  // namespace sys
