// SPDX-License-Identifier: GPL-2.0-or-later
#include "sources/linux/packages/CacheFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "sources/linux/system/FileDescriptor.h"

namespace sys {

namespace {

std::string AbsoluteVariable(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && value[0] == '/' ? value : "";
}

// Owned by the effective user (or by root, where root may own it) and writable by
// nobody else.
bool Trusted(const struct stat& status, bool rootMayOwn)
{
    const uid_t me = ::geteuid();
    return (status.st_uid == me || (rootMayOwn && status.st_uid == 0)) && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The directory part of an absolute path and its last name ("/a/b" -> "/a", "b").
std::pair<std::string, std::string> Split(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (path.empty() || path.front() != '/' || slash == std::string::npos || slash + 1 == path.size()) {
        return {};
    }
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// The cache directory, opened when it and its parent are the user's (see the header),
// made where missing when create is set; invalid otherwise.
CFileDescriptor OpenCacheDirectory(const std::string& directory, bool create)
{
    const auto [parent, leaf] = Split(directory);
    if (leaf.empty()) {
        return CFileDescriptor();
    }
    struct stat status {};
    if (::lstat(parent.c_str(), &status) != 0) {
        // The parent (~/.cache) is made only inside a directory of the user's own.
        const auto [grandparent, ignored] = Split(parent);
        struct stat above {};
        if (errno != ENOENT || !create || grandparent.empty() || ::lstat(grandparent.c_str(), &above) != 0 ||
            !S_ISDIR(above.st_mode) || above.st_uid != ::geteuid() ||
            (::mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST) || ::lstat(parent.c_str(), &status) != 0) {
            return CFileDescriptor();
        }
    }
    // The parent may be a link of the user's own (a cache moved to another disk), and
    // is then followed; no one else's.
    if (S_ISLNK(status.st_mode) ? status.st_uid != ::geteuid() : !S_ISDIR(status.st_mode)) {
        return CFileDescriptor();
    }
    CFileDescriptor parentDirectory(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parentDirectory.Valid() || ::fstat(parentDirectory.Get(), &status) != 0 || !Trusted(status, true)) {
        return CFileDescriptor();
    }
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    CFileDescriptor cache(::openat(parentDirectory.Get(), leaf.c_str(), flags));
    if (!cache.Valid() && errno == ENOENT && create &&
        (::mkdirat(parentDirectory.Get(), leaf.c_str(), 0700) == 0 || errno == EEXIST)) {
        cache.Reset(::openat(parentDirectory.Get(), leaf.c_str(), flags));
    }
    if (!cache.Valid() || ::fstat(cache.Get(), &status) != 0 || !Trusted(status, false)) {
        return CFileDescriptor();
    }
    return cache;
}

bool WriteAll(int file, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(file, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

std::string UserCacheDirectory()
{
    std::string base = AbsoluteVariable("XDG_CACHE_HOME");
    if (base.empty()) {
        base = AbsoluteVariable("HOME");
        if (base.empty()) {
            return "";
        }
        base += "/.cache";
    }
    return base + "/kestrove";
}

CFileBytes::CFileBytes(CFileBytes&& other) noexcept
    : m_address(std::exchange(other.m_address, nullptr)), m_size(std::exchange(other.m_size, 0))
{
}

CFileBytes& CFileBytes::operator=(CFileBytes&& other) noexcept
{
    if (this != &other) {
        CFileBytes old(std::move(*this));
        m_address = std::exchange(other.m_address, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

CFileBytes::~CFileBytes()
{
    if (m_address != nullptr) {
        ::munmap(m_address, m_size);
    }
}

std::optional<CFileBytes> ReadCacheFile(const std::string& directory, const char* name, std::size_t maxSize)
{
    const CFileDescriptor cache = OpenCacheDirectory(directory, false);
    if (!cache.Valid()) {
        return std::nullopt;
    }
    CFileDescriptor file(::openat(cache.Get(), name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK));
    struct stat status {};
    if (!file.Valid() || ::fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_uid != ::geteuid() || (status.st_mode & (S_IWGRP | S_IWOTH)) != 0 ||
        static_cast<std::size_t>(status.st_size) > maxSize) {
        return std::nullopt;
    }
    CFileBytes bytes;
    if (status.st_size == 0) {
        return bytes;
    }
    // Read into memory of our own, not mapped from the file: a file cut short while
    // mapped would fault on the next read of its lost end. Pages mapped at once and
    // filled by one read cost what mapping the file's pages would.
    const auto size = static_cast<std::size_t>(status.st_size);
    void* const address = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (address == MAP_FAILED) {
        return std::nullopt;
    }
    bytes.m_address = address;
    bytes.m_size = size;
    std::size_t filled = 0;
    while (filled < size) {
        const ssize_t got = ::read(file.Get(), static_cast<char*>(address) + filled, size - filled);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return std::nullopt;  // shorter than it said: being replaced, or damaged
        }
        filled += static_cast<std::size_t>(got);
    }
    ::mprotect(address, size, PROT_READ);
    return bytes;
}

bool ReplaceCacheFile(const std::string& directory, const char* name, std::string_view bytes)
{
    const CFileDescriptor cache = OpenCacheDirectory(directory, true);
    if (!cache.Valid()) {
        return false;
    }
    // A temporary name of its own beside the file, made only where nothing is.
    std::string temporary;
    CFileDescriptor file;
    for (int attempt = 0; attempt < 8 && !file.Valid(); ++attempt) {
        std::uint64_t random = 0;
        if (::getrandom(&random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
            random = static_cast<std::uint64_t>(::getpid()) << 32 ^ static_cast<std::uint64_t>(attempt);
        }
        char suffix[24];
        const auto [end, ignored] = std::to_chars(suffix, suffix + sizeof suffix, random, 36);
        temporary = std::string(name) + '.' + std::string(suffix, end);
        file.Reset(::openat(cache.Get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file.Valid() && errno != EEXIST) {
            return false;
        }
    }
    if (!file.Valid()) {
        return false;
    }
    if (!WriteAll(file.Get(), bytes) || ::close(file.Release()) != 0 ||
        ::renameat(cache.Get(), temporary.c_str(), cache.Get(), name) != 0) {
        ::unlinkat(cache.Get(), temporary.c_str(), 0);
        return false;
    }
    return true;
}

}  // namespace sys
