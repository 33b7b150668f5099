// SPDX-License-Identifier: GPL-2.0-or-later
#include "sources/linux/procfs/ProcFsRead.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>

namespace sys::procfs {

ProcResult ResultOfErrno(int error)
{
    switch (error) {
    case ENOENT:
    case ESRCH:
        return ProcResult::Gone;
    case EACCES:
    case EPERM:
        return ProcResult::Denied;
    case EMFILE:
    case ENFILE:
    case ENOMEM:
        return ProcResult::NoResources;
    default:
        return ProcResult::Failed;
    }
}

ProcResult OpenProcessDirectory(int procFd, std::uint32_t pid, CFileDescriptor& directory)
{
    char name[16];
    auto [end, ec] = std::to_chars(name, name + sizeof(name) - 1, pid);
    *end = '\0';
    // Only a place to open files below: a path descriptor, which the kernel makes and
    // drops with less work than a directory opened for reading.
    const int fd = ::openat(procFd, name, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return ResultOfErrno(errno);
    }
    directory.Reset(fd);
    return ProcResult::Ok;
}

ProcResult ReadFileAt(int directoryFd, const char* name, std::string& buffer, std::size_t maxBytes, ReadEnd end)
{
    buffer.clear();
    CFileDescriptor file(::openat(directoryFd, name, O_RDONLY | O_CLOEXEC));
    if (!file.Valid()) {
        return ResultOfErrno(errno);
    }
    return ReadOpenFile(file.Get(), buffer, maxBytes, end);
}

ProcResult ReadOpenFile(int fd, std::string& buffer, std::size_t maxBytes, ReadEnd end)
{
    buffer.clear();
    // Nearly every file of a process fits a page: it is read into one on the stack and
    // only what came is copied. Growing the buffer to read into it would zero all of
    // its room first, for every file (and a buffer that once held a long command line
    // keeps its room).
    char page[4096];
    const std::size_t firstAsk = std::min(maxBytes, sizeof page);
    std::size_t inPage = 0;
    while (inPage < firstAsk) {
        const ssize_t got = ::read(fd, page + inPage, firstAsk - inPage);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return ResultOfErrno(errno);
        }
        if (got == 0) {
            break;
        }
        inPage += static_cast<std::size_t>(got);
        if (end == ReadEnd::ShortRead && inPage < firstAsk) {
            break;
        }
    }
    buffer.assign(page, inPage);
    if (inPage < firstAsk) {
        return ProcResult::Ok;  // the whole file
    }
    std::size_t used = inPage;
    for (;;) {
        if (used == buffer.size()) {
            if (used >= maxBytes) {
                break;
            }
            const std::size_t grown = std::min(maxBytes, std::max<std::size_t>(buffer.capacity(), used * 2));
            buffer.resize(std::max(grown, used + 1));
        }
        const ssize_t got = ::read(fd, buffer.data() + used, buffer.size() - used);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int error = errno;
            buffer.clear();
            return ResultOfErrno(error);
        }
        if (got == 0) {
            break;
        }
        used += static_cast<std::size_t>(got);
        if (end == ReadEnd::ShortRead && used < buffer.size()) {
            break;
        }
    }
    buffer.resize(used);
    return ProcResult::Ok;
}

namespace {

// The maps file's query call, as the kernel's interface defines it (Linux 6.11); the
// build's kernel headers may be older. Each call finds the first mapping at or after an
// address that matches the flags.
struct MapsQuery {
    std::uint64_t size;
    std::uint64_t queryFlags;
    std::uint64_t queryAddress;
    std::uint64_t start;  // out: the mapping found
    std::uint64_t end;
    std::uint64_t flags;
    std::uint64_t pageSize;
    std::uint64_t offset;
    std::uint64_t inode;
    std::uint32_t deviceMajor;
    std::uint32_t deviceMinor;
    std::uint32_t nameSize;  // in: room for the name; out: its size, terminator included
    std::uint32_t buildIdSize;
    std::uint64_t nameAddress;
    std::uint64_t buildIdAddress;
};
static_assert(sizeof(MapsQuery) == 104);

constexpr std::uint64_t kQueryExecutable = 0x04;
constexpr std::uint64_t kQueryCoveringOrNext = 0x10;
constexpr std::uint64_t kQueryFileBacked = 0x20;
constexpr unsigned long kMapsQueryCall = _IOWR('f', 17, MapsQuery);

}  // namespace

bool QueryExecutableMappings(int mapsFd, std::vector<std::string>& names)
{
    names.clear();
    // A path has fewer than PATH_MAX bytes; a file that was removed has " (deleted)" more.
    char name[PATH_MAX + 64];
    std::uint64_t address = 0;
    for (bool first = true;; first = false) {
        MapsQuery query{};
        query.size = sizeof(query);
        query.queryFlags = kQueryCoveringOrNext | kQueryFileBacked | kQueryExecutable;
        query.queryAddress = address;
        query.nameAddress = reinterpret_cast<std::uintptr_t>(name);
        query.nameSize = sizeof(name);
        if (::ioctl(mapsFd, kMapsQueryCall, &query) != 0) {
            // No call: the text is read instead. Otherwise the end of the mappings, or
            // of the process.
            return !(first && (errno == ENOTTY || errno == EINVAL || errno == EOPNOTSUPP));
        }
        if (query.nameSize > 0 && query.nameSize <= sizeof(name)) {
            names.emplace_back(name, query.nameSize - 1);
        }
        if (query.end <= address) {
            return true;  // never the same mapping twice
        }
        address = query.end;
    }
}

ProcResult ReadLinkAt(int directoryFd, const char* name, std::string& target)
{
    // The kernel builds the path of a link it shows (exe, cwd, fd/N) in one page, and
    // file systems hold no longer targets: a whole link is shorter than PATH_MAX bytes,
    // so a read that fills PATH_MAX bytes has met something else, not a link to follow.
    constexpr std::size_t kMostBytes = PATH_MAX;
    std::size_t room = 256;
    for (;;) {
        target.resize(room);
        const ssize_t got = ::readlinkat(directoryFd, name, target.data(), target.size());
        if (got < 0) {
            const int error = errno;
            target.clear();
            return ResultOfErrno(error);
        }
        if (static_cast<std::size_t>(got) < target.size()) {
            target.resize(static_cast<std::size_t>(got));
            return ProcResult::Ok;
        }
        if (room >= kMostBytes) {
            target.clear();
            return ProcResult::Failed;
        }
        // Possibly cut: try again with more room.
        room = std::min(room * 2, kMostBytes);
    }
}

}  // namespace sys::procfs
