// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/linux/CacheFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "platform/linux/FileDescriptor.h"

namespace sys {

namespace {

std::string AbsoluteVariable(const char* name)
{
    const char* value = std::getenv(name);
    // An unset or relative value counts as absent.
    return value != nullptr && value[0] == '/' ? value : "";
}

// Makes each missing directory of path's parent, for the user alone.
bool MakeParents(const std::string& path)
{
    // The search starts at 1 to skip the leading slash, and the last part (the file name) is never
    // made: "/a/b/c" makes "/a" and "/a/b".
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string directory = path.substr(0, slash);
        // EEXIST counts as success, so what is already there is left with its own mode.
        if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
    }
    return true;
}

bool WriteAll(int file, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(file, bytes.data(), bytes.size());
        // An interrupted write is retried.
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // A write of no bytes counts as failure, so the loop cannot spin.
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
    // With HOME=/home/u and no XDG_CACHE_HOME: /home/u/.cache/kestrove.
    return base + "/kestrove";
}

CFileBytes::CFileBytes(CFileBytes&& other) noexcept
    : m_address(std::exchange(other.m_address, nullptr)), m_size(std::exchange(other.m_size, 0))
{
}

CFileBytes& CFileBytes::operator=(CFileBytes&& other) noexcept
{
    if (this != &other) {
        // old takes this object's mapping and unmaps it as it goes out of scope.
        CFileBytes old(std::move(*this));
        m_address = std::exchange(other.m_address, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

CFileBytes::~CFileBytes()
{
    // Default and moved-from objects hold null and unmap nothing.
    if (m_address != nullptr) {
        ::munmap(m_address, m_size);
    }
}

std::optional<CFileBytes> ReadCacheFile(const std::string& path, std::size_t maxSize)
{
    // O_NOFOLLOW makes the open fail on a symbolic link; O_NONBLOCK keeps the open of a FIFO from
    // waiting, and S_ISREG then turns it away.
    CFileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK));
    struct stat status {};
    // Checked on the open descriptor, so the file checked is the one read.
    if (!file.Valid() || ::fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_uid != ::geteuid() || (status.st_mode & (S_IWGRP | S_IWOTH)) != 0 ||
        static_cast<std::size_t>(status.st_size) > maxSize) {
        return std::nullopt;
    }
    CFileBytes bytes;
    // mmap refuses zero length, so an empty file gives an object with no mapping.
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
    // Held before reading, so every early return below unmaps through the destructor.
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

bool ReplaceCacheFile(const std::string& path, std::string_view bytes)
{
    if (path.empty() || path.front() != '/' || !MakeParents(path)) {
        return false;
    }
    // mkostemp replaces the six X's; beside path, on the same file system, so that rename can
    // replace it in one step.
    std::string temporary = path + ".XXXXXX";
    CFileDescriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
    // On failure no temporary file was made.
    if (!file.Valid()) {
        return false;
    }
    // mkostemp makes it 0600 whatever the umask.
    if (!WriteAll(file.Get(), bytes) || ::close(file.Release()) != 0 ||
        ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    // After rename the temporary name is gone and path holds the new bytes.
    return true;
}

}  // namespace sys
