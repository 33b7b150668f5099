// SPDX-License-Identifier: GPL-2.0-or-later
#include "sources/linux/packages/FileTexts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "formats/PeVersionResource.h"
#include "sources/linux/system/FileDescriptor.h"
#include "text/Utf8.h"

namespace sys {

namespace {

// Reads a file where the parser asks, and nowhere else.
class CFileByteSource : public CByteSource {
public:
    // The size is fixed when the source is made, from the caller's fstat, and is not checked again
    // on later reads.
    CFileByteSource(int fd, std::uint64_t size) : m_fd(fd), m_size(size) {}

    std::uint64_t Size() const override { return m_size; }

    bool Read(std::uint64_t offset, void* out, std::size_t size) override
    {
        auto* bytes = static_cast<std::uint8_t*>(out);
        while (size > 0) {
            // pread takes an explicit offset and leaves the descriptor's file position untouched.
            // Short reads are continued until size bytes arrive.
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

CFileTextsReader::CFileTextsReader(CPackageOwners& owners) : m_owners(owners) {}

// Clearing the memo means texts read in an earlier listing, perhaps in another language, are never
// reused.
void CFileTextsReader::BeginListing(std::uint16_t userLanguage)
{
    m_language = userLanguage;
    m_listed.clear();
}

VersionTexts CFileTextsReader::TextsOf(std::string_view path)
{
    // Empty results are stored as well, so each path is opened at most once per listing, even when
    // it cannot be read.
    if (const auto known = m_listed.find(path); known != m_listed.end()) {
        return known->second;
    }
    std::string key(path);
    VersionTexts texts = Read(key);
    m_listed.emplace(std::move(key), texts);
    return texts;
}

void CFileTextsReader::TextsOf(std::string_view path, std::wstring& company, std::wstring& description)
{
    if (const auto known = m_listed.find(path); known != m_listed.end()) {
        company = known->second.company;
        description = known->second.description;
        return;
    }
    // A path not yet seen goes through the other overload, which reads it and stores the result.
    VersionTexts texts = TextsOf(path);
    company = std::move(texts.company);
    description = std::move(texts.description);
}

VersionTexts CFileTextsReader::Read(const std::string& path)
{
    // Non-blocking, so that opening a FIFO does not wait for a writer.
    const CFileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat status {};
    // A file that cannot be opened, or is not a regular file, gives empty texts without asking the
    // package owners.
    if (!file.Valid() || ::fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return {};
    }
    CFileByteSource source(file.Get(), static_cast<std::uint64_t>(status.st_size));
    std::vector<std::uint8_t> resource;
    // A found resource gives its own texts in m_language. A read fault gives empty texts. A file
    // that is not PE, or has no version resource, falls through to its owning package's company
    // and description.
    switch (FindPeVersionResource(source, resource)) {
    case PeLookup::Found:
        return ReadVersionTexts(resource, m_language);
    case PeLookup::ReadFault:
        return {};  // the file could not be read: no verdict on it
    case PeLookup::NotPe:
    case PeLookup::NoResources:
    case PeLookup::NoVersionResource:
        break;
    }
    VersionTexts texts;
    if (const std::optional<PackageTexts> owner = m_owners.Owner(path)) {
        texts.company = Utf8ToWide(owner->company);
        texts.description = Utf8ToWide(owner->description);
    }
    return texts;
}

}  // namespace sys
