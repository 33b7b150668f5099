// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/linux/ProcFsRead.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>

namespace sys::procfs {

// Sorts an errno value into the outcomes callers act on: a process or file that has vanished
// (ENOENT, ESRCH), one the caller may not read, a lack of descriptors or memory, and everything
// else as Failed.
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

// A vanished process reads as ERROR_INVALID_PARAMETER; Failed, like any value the switch does not
// name, ends at ERROR_READ_FAULT.
DWORD ErrorOf(ProcResult result)
{
    switch (result) {
    case ProcResult::Ok:
        return ERROR_SUCCESS;
    case ProcResult::Gone:
        return ERROR_INVALID_PARAMETER;
    case ProcResult::Denied:
        return ERROR_ACCESS_DENIED;
    case ProcResult::NoResources:
        return ERROR_NOT_ENOUGH_MEMORY;
    case ProcResult::Failed:
        break;
    }
    return ERROR_READ_FAULT;
}

ProcResult OpenProcessDirectory(int procFd, DWORD pid, CFileDescriptor& directory)
{
    // The last byte is held back so the terminator written at to_chars' end pointer stays inside
    // the array.
    char name[16];
    auto [end, ec] = std::to_chars(name, name + sizeof(name) - 1, pid);
    *end = '\0';
    const int fd = ::openat(procFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return ResultOfErrno(errno);
    }
    directory.Reset(fd);
    return ProcResult::Ok;
}

// Reads the file, at most maxBytes of it, into buffer, growing it from 4096 bytes by doubling up
// to maxBytes; a longer file comes back cut at maxBytes, still with Ok.
ProcResult ReadFileAt(int directoryFd, const char* name, std::string& buffer, std::size_t maxBytes, ReadEnd end)
{
    buffer.clear();
    CFileDescriptor file(::openat(directoryFd, name, O_RDONLY | O_CLOEXEC));
    if (!file.Valid()) {
        return ResultOfErrno(errno);
    }
    if (buffer.capacity() < 4096) {
        buffer.reserve(4096);
    }
    std::size_t used = 0;
    for (;;) {
        if (used == buffer.size()) {
            if (used >= maxBytes) {
                break;
            }
            // With maxBytes 10000 the size runs 4096, 8192, 10000, and once 10000 bytes are in,
            // the check above ends the loop.
            const std::size_t grown = std::min(maxBytes, std::max<std::size_t>(buffer.capacity(), used * 2));
            buffer.resize(std::max(grown, used + 1));
        }
        const ssize_t got = ::read(file.Get(), buffer.data() + used, buffer.size() - used);
        if (got < 0) {
            // A read cut by a signal is tried again; any other error empties the buffer so no part
            // of the file is returned.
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
        // ShortRead takes a read that did not fill the room as the end, sparing the further read
        // that would return 0.
        if (end == ReadEnd::ShortRead && used < buffer.size()) {
            break;
        }
    }
    buffer.resize(used);
    return ProcResult::Ok;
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
        // Room runs 256, 512, 1024 and on to PATH_MAX; a target that still fills it is given up as
        // Failed, with target emptied.
        if (room >= kMostBytes) {
            target.clear();
            return ProcResult::Failed;
        }
        // Possibly cut: try again with more room.
        room = std::min(room * 2, kMostBytes);
    }
}

}  // namespace sys::procfs
