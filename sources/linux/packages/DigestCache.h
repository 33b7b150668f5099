// SPDX-License-Identifier: GPL-2.0-or-later
// The digests of files taken in earlier runs, kept in the user's cache directory (the
// file file-digests, as CacheFile.h keeps files): a file is read whole again only when
// it is not the file it was.
//
// A digest is kept by the file's identity: its device and inode, its size, its
// modification time and its change time, to the nanosecond. Writing a file changes
// its change time, and no call sets that time back as one sets the modification time
// back; a file replaced (as a package upgrade does) is another inode. What is kept is
// the file's digest, never a verdict on it: the verdict comes from comparing it with
// what the package database records now, so a database that changed needs nothing of
// the cache.
//
// A damaged file, or one for another machine or format, is read past (as if empty)
// and written anew at the next Save.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace sys {

struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modified = 0;  // nanoseconds since 1970
    std::int64_t changed = 0;   // nanoseconds since 1970

    static FileIdentity Of(const struct stat& status);
    bool operator==(const FileIdentity&) const = default;
};

class CDigestCache {
public:
    // directory: where the file is kept; empty for no file (digests last as long as
    // the object).
    explicit CDigestCache(std::string directory);

    // The digest in algorithm (rpm's numbers) of the file of that identity, as taken
    // before; null when none was.
    const std::string* Find(const FileIdentity& file, std::uint32_t algorithm);
    void Put(const FileIdentity& file, std::uint32_t algorithm, std::string digest);

    // Writes the digests to the cache directory when they changed since it was read:
    // the ones found or put since the last Save first, then the others, up to
    // kMaxEntries.
    void Save();

    std::size_t Size() const { return m_entries.size(); }

    static constexpr std::size_t kMaxEntries = 4096;

private:
    struct Entry {
        FileIdentity file;
        std::uint32_t algorithm = 0;
        std::string digest;
        bool used = false;  // found or put since the last Save
    };
    struct KeyHash {
        std::size_t operator()(const FileIdentity& file) const;
    };

    void Load();
    std::string Saved() const;
    bool Restore(std::string_view bytes);

    std::string m_directory;
    bool m_loaded = false;
    bool m_changed = false;
    std::vector<Entry> m_entries;
    std::unordered_multimap<FileIdentity, std::size_t, KeyHash> m_index;  // into m_entries
};

}  // namespace sys
