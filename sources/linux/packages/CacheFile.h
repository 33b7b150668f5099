// SPDX-License-Identifier: GPL-2.0-or-later
// Files the program keeps between runs in the user's cache directory, to save work it
// can always do again: losing one costs time, never a fact. The directory's path comes
// from the environment, so nothing is read or written through it unless it is the
// user's own: each file is read only when it is the user's and writable by nobody
// else, and replaced in one step.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sys {

// The program's directory in the user's cache: $XDG_CACHE_HOME/kestrove, or
// $HOME/.cache/kestrove; empty when neither variable holds an absolute path.
std::string UserCacheDirectory();

// A file's bytes in pages of their own (read-only, at a page boundary), unmapped when
// it goes: a saved table can be used where it lies.
class CFileBytes {
public:
    CFileBytes() = default;
    CFileBytes(CFileBytes&& other) noexcept;
    CFileBytes& operator=(CFileBytes&& other) noexcept;
    ~CFileBytes();

    std::string_view Bytes() const { return {static_cast<const char*>(m_address), m_size}; }

private:
    friend std::optional<CFileBytes> ReadCacheFile(const std::string& directory, const char* name,
                                                    std::size_t maxSize);
    void* m_address = nullptr;
    std::size_t m_size = 0;
};

// The whole file name in the cache directory, read into pages of its own. Nothing
// when the directory is not the user's (below), or the file is missing, unreadable,
// not a regular file, a link, not owned by the effective user, writable by group or
// others (a file someone else could have written is not ours to trust), or larger
// than maxSize. An empty file gives no bytes.
std::optional<CFileBytes> ReadCacheFile(const std::string& directory, const char* name, std::size_t maxSize);

// Writes bytes to the file name in the cache directory through a temporary file beside
// it, renamed over it, so that a reader sees the old file or the new one, never part
// of one. False when it could not be written; the old file, if any, is then left as
// it was.
//
// The cache directory and its parent are used only when they are the user's: neither
// is a link to follow (the parent may be the user's own link), the directory belongs
// to the effective user, the parent to the user or to root, and neither may be
// written by group or others. Where missing, the directory is made (0700), and the
// parent too when its own parent is the user's: so root, run with another user's
// HOME, writes nothing into that user's home, and nobody can point the program's
// writes elsewhere through a link.
bool ReplaceCacheFile(const std::string& directory, const char* name, std::string_view bytes);

}  // namespace sys
