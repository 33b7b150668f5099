// SPDX-License-Identifier: GPL-2.0-or-later
// Files the program keeps between runs in the user's cache directory, to save work it
// can always do again: losing one costs time, never a fact. Each is read only when the
// user's own and writable by nobody else, and replaced in one step.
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
    friend std::optional<CFileBytes> ReadCacheFile(const std::string& path, std::size_t maxSize);
    void* m_address = nullptr;
    std::size_t m_size = 0;
};

// The whole file at path, read into pages of its own; nothing when it is missing,
// unreadable, not a regular file, a link, not owned by the effective user, or
// writable by group or others (a file someone else could have written is not ours to
// trust), or larger than maxSize. An empty file gives no bytes.
std::optional<CFileBytes> ReadCacheFile(const std::string& path, std::size_t maxSize);

// Writes bytes to path through a temporary file beside it, renamed over it, so that a
// reader sees the old file or the new one, never part of one. The directories up to
// path are made for the user alone (mode 0700) where missing. False when it could not
// be written; the old file, if any, is then left as it was.
bool ReplaceCacheFile(const std::string& path, std::string_view bytes);

}  // namespace sys
