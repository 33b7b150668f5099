// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/cli/OutputFile.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace fs = std::filesystem;

namespace {

// As many links as open(2) follows before it gives up.
constexpr int kLinkLimit = 40;
// Names tried for the temporary file before the run gives up: each taken one is
// something planted there, or a very unlikely clash.
constexpr int kTemporaryAttempts = 8;

std::string Reason(int code)
{
    return std::strerror(code);
}

class CDescriptor {
public:
    explicit CDescriptor(int fd) : m_fd(fd) {}
    ~CDescriptor()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    CDescriptor(const CDescriptor&) = delete;
    CDescriptor& operator=(const CDescriptor&) = delete;

    int Get() const { return m_fd; }
    // Closes it now: a file system may report a failed write only here (NFS, a quota).
    int Close()
    {
        const int result = ::close(m_fd);
        m_fd = -1;
        return result == 0 ? 0 : errno;
    }

private:
    int m_fd;
};

// 0, or the errno of the write that failed.
int WriteAll(int fd, std::string_view bytes, bool socket)
{
    while (!bytes.empty()) {
        const ssize_t written =
            socket ? ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) : ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

// Follows symbolic links from path to the name of the file finally meant, as open(2)
// would; info is that file's when it exists. 0, or the errno that stopped it.
int Resolve(fs::path& path, struct stat& info, bool& exists)
{
    for (int links = 0;; ++links) {
        if (::lstat(path.c_str(), &info) != 0) {
            // A missing folder on the way is found when the temporary file is made.
            exists = false;
            return errno == ENOENT ? 0 : errno;
        }
        exists = true;
        if (!S_ISLNK(info.st_mode)) {
            return 0;
        }
        if (links == kLinkLimit) {
            return ELOOP;
        }
        std::error_code failure;
        const fs::path link = fs::read_symlink(path, failure);
        if (failure) {
            return failure.value();
        }
        path = link.is_absolute() ? link : path.parent_path() / link;
    }
}

// A device or a FIFO is opened as it is; a socket is connected to.
int OpenStraight(const fs::path& path, const struct stat& info, int& fd)
{
    if (!S_ISSOCK(info.st_mode)) {
        fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        return fd >= 0 ? 0 : errno;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.native().size() >= sizeof(address.sun_path)) {
        return ENAMETOOLONG;
    }
    std::memcpy(address.sun_path, path.c_str(), path.native().size());
    fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return errno;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        const int code = errno;
        ::close(fd);
        fd = -1;
        return code;
    }
    return 0;
}

int WriteStraight(const fs::path& path, const struct stat& info, std::string_view bytes)
{
    int fd = -1;
    if (const int code = OpenStraight(path, info, fd); code != 0) {
        return code;
    }
    CDescriptor file(fd);
    if (const int code = WriteAll(file.Get(), bytes, S_ISSOCK(info.st_mode)); code != 0) {
        return code;
    }
    return file.Close();
}

// The new file takes the old one's permissions: its owner first, as a change of owner
// clears the set-user-id and set-group-id bits the mode then sets again.
int TakePermissions(int fd, const struct stat& old)
{
    if (::geteuid() == 0 && ::fchown(fd, old.st_uid, old.st_gid) != 0) {
        return errno;
    }
    return ::fchmod(fd, old.st_mode & 07777) == 0 ? 0 : errno;
}

// Writes the temporary file and renames it over target. 0, or the errno of the step
// that failed.
int Replace(const fs::path& target, const struct stat* old, std::string_view bytes, const TemporaryNames& names)
{
    fs::path temporary;
    int fd = -1;
    int code = EEXIST;
    for (int attempt = 0; attempt < kTemporaryAttempts && code == EEXIST; ++attempt) {
        temporary = names(target);
        // A new file only: whatever is at the name, a link to anywhere included, stays
        // as it is. A new target gets the mode any new file gets (the umask applies).
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    old != nullptr ? 0600 : 0666);
        code = fd >= 0 ? 0 : errno;
    }
    if (code != 0) {
        return code;
    }
    CDescriptor file(fd);
    code = old != nullptr ? TakePermissions(file.Get(), *old) : 0;
    if (code == 0) {
        code = WriteAll(file.Get(), bytes, false);
    }
    const int closed = file.Close();
    code = code != 0 ? code : closed;
    if (code == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) {
        code = errno;
    }
    if (code != 0) {
        ::unlink(temporary.c_str());
    }
    return code;
}

}  // namespace

bool WriteOutputFile(const fs::path& given, std::string_view bytes, std::string& error,
                     const TemporaryNames& names)
{
    fs::path meant = given;
    struct stat info {};
    bool exists = false;
    int code = Resolve(meant, info, exists);
    if (code == 0 && exists && S_ISDIR(info.st_mode)) {
        code = EISDIR;
    } else if (code == 0 && exists && !S_ISREG(info.st_mode)) {
        code = WriteStraight(meant, info, bytes);
    } else if (code == 0 && meant.filename().empty()) {
        code = EISDIR;  // "folder/", not there yet
    } else if (code == 0) {
        code = Replace(meant, exists ? &info : nullptr, bytes, names);
    }
    if (code == 0) {
        return true;
    }
    error = CannotWrite(given, meant, Reason(code));
    return false;
}
