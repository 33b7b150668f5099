// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/linux/LinuxVersions.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "formats/PeVersionResource.h"
#include "formats/VersionBlock.h"
#include "platform/VersionCalls.h"
#include "text/Utf8.h"
#include "sources/linux/system/FileDescriptor.h"

namespace sys {

namespace {

// Beyond this many files the cache starts afresh; a listing meets far fewer.
constexpr std::size_t kMaxCachedFiles = 4096;

// Beyond this many files the kept package answers start afresh.
constexpr std::size_t kMaxKeptResources = 4096;

DWORD ErrorFromErrno(int error)
{
    switch (error) {
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
        return ERROR_ACCESS_DENIED;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    default:
        return ERROR_READ_FAULT;
    }
}

// Reads a file where the parser asks, and nowhere else.
class CFileByteSource : public CByteSource {
public:
    CFileByteSource(int fd, std::uint64_t size) : m_fd(fd), m_size(size) {}

    std::uint64_t Size() const override { return m_size; }

    bool Read(std::uint64_t offset, void* out, std::size_t size) override
    {
        auto* bytes = static_cast<std::uint8_t*>(out);
        while (size > 0) {
            const ssize_t got = ::pread(m_fd, bytes, size, static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                return false;  // an error, or the file shrank under us
            }
            bytes += got;
            offset += static_cast<std::uint64_t>(got);
            size -= static_cast<std::size_t>(got);
        }
        return true;
    }

private:
    int m_fd;
    std::uint64_t m_size;
};

}  // namespace

DWORD CLinuxVersions::Load(LPCWSTR path, std::vector<std::uint8_t>& resource)
{
    // The version calls come in pairs for a file, its size and then its data: the
    // second is answered from the first, as if the file had changed only after it.
    const std::wstring_view asked = path != nullptr ? path : L"";
    const std::uint64_t now = m_clock();
    {
        std::lock_guard lock(m_mutex);
        if (m_last.pending && m_last.path == asked) {
            m_last.pending = false;
            resource = m_last.resource;
            return m_last.error;
        }
        if (const auto known = m_answers.find(asked);
            known != m_answers.end() && now - known->second.at <= kMomentMilliseconds) {
            resource = known->second.resource;
            m_last.path = asked;
            m_last.error = known->second.error;
            m_last.resource = resource;
            m_last.pending = true;
            return known->second.error;
        }
    }
    const DWORD error = LoadAfresh(path, resource);
    std::lock_guard lock(m_mutex);
    m_last.path = asked;
    m_last.error = error;
    m_last.resource = resource;
    m_last.pending = true;
    // A read that failed may succeed at once; every other answer stands for a moment.
    if (error != ERROR_READ_FAULT) {
        if (m_answers.size() >= kMaxCachedFiles) {
            m_answers.clear();
        }
        Answer& answer = m_answers[std::wstring(asked)];
        answer.at = now;
        answer.error = error;
        answer.resource = resource;
    }
    return error;
}

DWORD CLinuxVersions::LoadAfresh(LPCWSTR path, std::vector<std::uint8_t>& resource)
{
    resource.clear();
    if (path == nullptr || *path == L'\0') {
        return ERROR_FILE_NOT_FOUND;
    }
    const std::string name = WideToUtf8(path);
    const auto identityOf = [](const struct stat& status) {
        return FileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
                            static_cast<std::int64_t>(status.st_size),
                            static_cast<std::int64_t>(status.st_mtim.tv_sec),
                            static_cast<std::int64_t>(status.st_mtim.tv_nsec)};
    };
    // A file seen before is answered after one call: a walk asks for every process.
    if (struct stat known {}; ::stat(name.c_str(), &known) == 0 && S_ISREG(known.st_mode)) {
        std::unique_lock lock(m_mutex);
        if (const auto cached = m_cache.find(identityOf(known)); cached != m_cache.end()) {
            resource = cached->second.resource;
            const DWORD error = cached->second.error;
            lock.unlock();
            return OrFromPackage(error, name, resource);
        }
    }
    // Non-blocking, so that opening a FIFO does not wait for a writer.
    CFileDescriptor file(::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!file.Valid()) {
        return ErrorFromErrno(errno);
    }
    struct stat status {};
    if (::fstat(file.Get(), &status) != 0) {
        return ErrorFromErrno(errno);
    }
    if (S_ISDIR(status.st_mode)) {
        return ERROR_ACCESS_DENIED;
    }
    if (!S_ISREG(status.st_mode)) {
        return ERROR_BAD_EXE_FORMAT;  // devices, pipes and sockets are no executables
    }

    const FileIdentity identity = identityOf(status);
    std::unique_lock lock(m_mutex);
    if (const auto cached = m_cache.find(identity); cached != m_cache.end()) {
        resource = cached->second.resource;
        const DWORD error = cached->second.error;
        lock.unlock();
        return OrFromPackage(error, name, resource);
    }

    CFileByteSource source(file.Get(), static_cast<std::uint64_t>(status.st_size));
    Result result;
    result.error = VersionCallError(FindPeVersionResource(source, result.resource));
    ++m_parses;
    // A read that failed may succeed later: only answers the file itself gave are kept.
    if (result.error != ERROR_READ_FAULT) {
        if (m_cache.size() >= kMaxCachedFiles) {
            m_cache.clear();
        }
        m_cache.emplace(identity, result);
    }
    resource = std::move(result.resource);
    lock.unlock();
    return OrFromPackage(result.error, name, resource);
}

DWORD CLinuxVersions::OrFromPackage(DWORD error, const std::string& path, std::vector<std::uint8_t>& resource)
{
    // A regular file that was read and holds no version resource: an ELF file, a
    // script, a PE file without one.
    const bool readWithoutResource = error == ERROR_BAD_EXE_FORMAT || error == ERROR_RESOURCE_DATA_NOT_FOUND ||
                                     error == ERROR_RESOURCE_TYPE_NOT_FOUND;
    if (!readWithoutResource || PackageResource(path, resource) != ERROR_SUCCESS) {
        return error;
    }
    return ERROR_SUCCESS;
}

DWORD CLinuxVersions::PackageResource(std::string_view path, std::vector<std::uint8_t>& resource)
{
    {
        std::lock_guard lock(m_resourcesMutex);
        if (const auto known = m_resources.find(std::string(path)); known != m_resources.end()) {
            resource = known->second;
            return resource.empty() ? ERROR_RESOURCE_TYPE_NOT_FOUND : ERROR_SUCCESS;
        }
    }
    resource.clear();
    if (const std::optional<PackageTexts> texts = m_packages.Owner(path)) {
        // A record keeps 255 characters of each; the cut also keeps every node of the
        // block within its 16-bit length, whatever a database holds.
        const auto cut = [](const std::string& text) { return Utf8ToWide(text).substr(0, 255); };
        VersionStringTable table{L"040904b0", {}};
        if (!texts->company.empty()) {
            table.strings.emplace_back(L"CompanyName", cut(texts->company));
        }
        if (!texts->description.empty()) {
            table.strings.emplace_back(L"FileDescription", cut(texts->description));
        }
        VersionResourceSpec layout;
        layout.rootValue.clear();
        layout.stringTables.push_back(std::move(table));
        layout.translation = TranslationBytes({{0x0409, 0x04B0}});
        resource = BuildVersionResource(layout);
    }
    std::lock_guard lock(m_resourcesMutex);
    if (m_resources.size() >= kMaxKeptResources) {
        m_resources.clear();
    }
    m_resources.emplace(path, resource);
    return resource.empty() ? ERROR_RESOURCE_TYPE_NOT_FOUND : ERROR_SUCCESS;
}

std::size_t CLinuxVersions::ParseCount()
{
    std::lock_guard lock(m_mutex);
    return m_parses;
}

}  // namespace sys
