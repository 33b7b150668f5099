// SPDX-License-Identifier: GPL-2.0-or-later
#include "sources/linux/packages/FileCheck.h"

#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <optional>

#include "sources/linux/system/FileDescriptor.h"
#include "text/Utf8.h"

namespace sys {

namespace {

constexpr std::size_t kBufferSize = std::size_t{1} << 18;

Authenticity CouldNotCheck(const std::string& why)
{
    return {AuthenticityState::Unknown, AuthenticitySource::None, {}, L"could not be checked: " + Utf8ToWide(why)};
}

// Why a file could not be opened or read, in the report's plain words.
std::string Failure(int error, const char* doing)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return "the file is gone";
    case EACCES:
    case EPERM:
        return "access denied";
    case ELOOP:
        return "its path leads through too many links";
    default: {
        const char* description = ::strerrordesc_np(error);
        return std::string("the file could not be ") + doing + " (" +
               (description != nullptr ? description : "error " + std::to_string(error)) + ")";
    }
    }
}

}  // namespace

int CFileChecker::OpenForReading(const char* path)
{
    // Non-blocking, so that a FIFO put at the path does not wait for a writer.
    return ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
}

CFileChecker::CFileChecker(CPackageOwners& owners, std::string cacheDirectory, Opener opener)
    : m_owners(owners), m_cache(std::move(cacheDirectory)), m_opener(opener)
{
}

std::vector<Authenticity> CFileChecker::Check(const std::vector<std::string>& paths)
{
    m_filesRead = 0;
    std::vector<Authenticity> verdicts;
    verdicts.reserve(paths.size());
    for (const std::string& path : paths) {
        verdicts.push_back(CheckOne(path));
    }
    m_cache.Save();
    return verdicts;
}

Authenticity CFileChecker::CheckOne(const std::string& path)
{
    const std::optional<PackageRecord> record = m_owners.Recorded(path);
    if (!record) {
        // The kernel names a program's file that was removed (or replaced, as by an
        // upgrade) after the program started so: the file that ran is not there to check.
        struct stat status {};
        if (path.ends_with(" (deleted)") && ::lstat(path.c_str(), &status) != 0 && errno == ENOENT) {
            return CouldNotCheck("its file was removed or replaced after it started");
        }
        return {AuthenticityState::Unverified, AuthenticitySource::None, {}, L"not from a package"};
    }
    if (record->digest.empty()) {
        return CouldNotCheck(record->failure);
    }

    const CFileDescriptor file(m_opener(path.c_str()));
    if (!file.Valid()) {
        return CouldNotCheck(Failure(errno, "opened"));
    }
    struct stat before {};
    if (::fstat(file.Get(), &before) != 0) {
        return CouldNotCheck(Failure(errno, "read"));
    }
    if (!S_ISREG(before.st_mode)) {
        return CouldNotCheck("it is not a regular file");
    }
    const FileIdentity identity = FileIdentity::Of(before);
    std::string digest;
    if (const std::string* known = m_cache.Find(identity, record->algorithm)) {
        digest = *known;
    } else {
        const std::unique_ptr<CDigester> digester = m_owners.Digester(record->algorithm);
        if (!digester) {
            return CouldNotCheck("package " + record->package + " records a kind of digest not known here");
        }
        // The file's times come from the kernel's coarse clock: a file written after
        // this moment is dated this moment or later, never earlier.
        struct timespec start {};
        ::clock_gettime(CLOCK_REALTIME_COARSE, &start);
        if (!ReadInto(file.Get(), *digester)) {
            return CouldNotCheck(Failure(errno, "read"));
        }
        ++m_filesRead;
        struct stat after {};
        if (::fstat(file.Get(), &after) != 0 || !(FileIdentity::Of(after) == identity)) {
            return CouldNotCheck("the file changed while it was read");
        }
        digest = digester->HexDigest();
        // A file dated now may still be written within the same tick of the clock
        // without its times moving: its digest is not kept (as git treats a file as
        // racily clean), nor is one of a file dated in the future.
        const std::int64_t started = static_cast<std::int64_t>(start.tv_sec) * 1'000'000'000 + start.tv_nsec;
        if (identity.changed < started && identity.modified < started) {
            m_cache.Put(identity, record->algorithm, digest);
        }
    }

    const std::wstring package = Utf8ToWide(record->package);
    if (digest == record->digest) {
        return {AuthenticityState::Verified, AuthenticitySource::Package, package, {}};
    }
    return {AuthenticityState::Tampered, AuthenticitySource::Package, package, L"differs from package " + package};
}

bool CFileChecker::ReadInto(int file, CDigester& digester)
{
    if (!m_buffer) {
        m_buffer = std::make_unique_for_overwrite<char[]>(kBufferSize);
    }
    for (;;) {
        const ssize_t got = ::read(file, m_buffer.get(), kBufferSize);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            return true;
        }
        digester.Update(m_buffer.get(), static_cast<std::size_t>(got));
    }
}

}  // namespace sys
