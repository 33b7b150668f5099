// SPDX-License-Identifier: GPL-2.0-or-later
#include "sources/linux/packages/DpkgIndex.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "sources/linux/packages/DpkgParsers.h"
#include "sources/linux/system/FileDescriptor.h"
#include "sources/linux/packages/PathHash.h"

namespace sys {

namespace {

// A growing buffer that a whole file is read into; it keeps its size between files
// and is never cleared, as every byte used is read first.
class CReadBuffer {
public:
    // Reads a whole file below a directory; the bytes, or nothing. A thousand small
    // lists are read at the first question: each costs an open, one read and a close.
    // A large file (the status file) gives its size first, so that the buffer is made
    // once at its size instead of doubling and copying its way there.
    std::optional<std::string_view> Read(int directory, const char* name, bool large = false)
    {
        CFileDescriptor file(::openat(directory, name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        if (!file.Valid()) {
            return std::nullopt;
        }
        struct stat status {};
        Reserve(large && ::fstat(file.Get(), &status) == 0 ? static_cast<std::size_t>(status.st_size) + 1
                                                            : kInitialSize);
        std::size_t filled = 0;
        for (;;) {
            if (filled == m_size) {
                Reserve(m_size * 2, filled);
            }
            const ssize_t got = ::read(file.Get(), m_bytes.get() + filled, m_size - filled);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                return std::nullopt;  // a directory among them, or a failing disk
            }
            filled += static_cast<std::size_t>(got);
            // A regular file gives less than asked only at its end.
            if (filled < m_size) {
                break;
            }
        }
        return std::string_view(m_bytes.get(), filled);
    }

    // Reads a file below a directory in pieces of whole lines, handing each piece to
    // take (the last line of the file may have no line feed); false when the file
    // cannot be read. The buffer keeps its size however long the file, so the lists
    // are read through memory already in the cache: the longest list of a machine may
    // be megabytes.
    template <typename Take>
    bool ReadLines(int directory, const char* name, Take take)
    {
        CFileDescriptor file(::openat(directory, name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        if (!file.Valid()) {
            return false;
        }
        Reserve(kInitialSize);
        std::size_t kept = 0;  // the start of a line read in part
        for (;;) {
            if (kept == m_size) {
                Reserve(m_size * 2, kept);  // a line longer than the buffer
            }
            const ssize_t got = ::read(file.Get(), m_bytes.get() + kept, m_size - kept);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                return false;
            }
            const std::size_t filled = kept + static_cast<std::size_t>(got);
            // A regular file gives less than asked only at its end.
            if (filled < m_size) {
                if (filled > 0) {
                    take(std::string_view(m_bytes.get(), filled));
                }
                return true;
            }
            const void* lastFeed = ::memrchr(m_bytes.get(), '\n', filled);
            if (lastFeed == nullptr) {
                kept = filled;
                continue;
            }
            const auto whole = static_cast<std::size_t>(static_cast<const char*>(lastFeed) - m_bytes.get()) + 1;
            take(std::string_view(m_bytes.get(), whole));
            kept = filled - whole;
            std::memmove(m_bytes.get(), m_bytes.get() + whole, kept);
        }
    }

private:
    // Makes room for size bytes, keeping the first kept.
    void Reserve(std::size_t size, std::size_t kept = 0)
    {
        if (size > m_size) {
            auto bigger = std::make_unique_for_overwrite<char[]>(size);
            if (kept > 0) {
                std::memcpy(bigger.get(), m_bytes.get(), kept);
            }
            m_bytes = std::move(bigger);
            m_size = size;
        }
    }

    static constexpr std::size_t kInitialSize = 1 << 16;
    std::unique_ptr<char[]> m_bytes;
    std::size_t m_size = 0;
};

}  // namespace

std::uint64_t CDpkgIndex::HashOf(std::string_view path, std::string& scratch) const
{
    // A trailing slash names the same directory.
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    if (m_merge.Rewrite(path, scratch)) {
        path = scratch;
    }
    return PathHash(path);
}

CDpkgIndex::CDpkgIndex()
{
    Clear();
}

void CDpkgIndex::Clear()
{
    m_packages.clear();
    m_diversions.clear();
    m_shift = 63;
    m_ownPaths.clear();
    m_ownGroups.assign(3, 0);  // two groups of no paths
    m_paths = m_ownPaths;
    m_groups = m_ownGroups;
    m_saved = CFileBytes();
}

bool CDpkgIndex::Load(const std::string& directory, CUsrMerge merge, const std::string& cacheDirectory)
{
    m_merge = std::move(merge);
    m_directory = directory;
    m_fromCache = false;
    Clear();

    CFileDescriptor admin(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!admin.Valid()) {
        return false;
    }
    // The state is taken before the database is read: a change made while it is being
    // read then shows at the next run, which reads it afresh.
    const std::string state = cacheDirectory.empty() ? std::string() : StateOf(admin.Get(), directory);
    if (!cacheDirectory.empty()) {
        if (TakeSaved(cacheDirectory, state)) {
            m_fromCache = true;
            return true;
        }
        Clear();
    }
    if (!Read(admin.Get())) {
        Clear();
        return false;
    }
    if (!cacheDirectory.empty()) {
        Save(cacheDirectory, state);  // a run without it only reads again
    }
    return true;
}

bool CDpkgIndex::Read(int adminDirectory)
{
    CReadBuffer buffer;
    const std::optional<std::string_view> status = buffer.Read(adminDirectory, "status", true);
    if (!status) {
        return false;
    }
    std::vector<DpkgPackage> packages = ParseDpkgStatus(*status);

    CFileDescriptor info(::openat(adminDirectory, "info", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Packages list some 150 paths each on a desktop; room that is never written costs
    // no memory, while growing step by step copies the table again and again.
    std::vector<std::uint64_t> listed;
    listed.reserve(packages.size() * 192);
    std::string scratch;
    // The second letters of the lines that may name a merged directory by its old
    // name ("/lib/..."): only those are looked at twice.
    bool aliasLetter[256] = {};
    for (const CUsrMerge::Alias& alias : m_merge.Aliases()) {
        aliasLetter[static_cast<unsigned char>(alias.first.front())] = true;
    }
    for (DpkgPackage& package : packages) {
        if (!package.present || !info.Valid()) {
            continue;
        }
        const auto index = static_cast<std::uint32_t>(m_packages.size());
        if (index > kPackageMask) {
            break;
        }
        const std::size_t before = listed.size();
        const auto take = [&](std::string_view lines) {
            const char* at = lines.data();
            const char* const end = at + lines.size();
            while (at < end) {
                std::uint64_t hash = 0;
                std::size_t length = 0;
                if (end - at > 1 && at[0] == '/' && aliasLetter[static_cast<unsigned char>(at[1])]) {
                    // Perhaps an old name of a merged directory: its /usr form is hashed.
                    const void* lineFeed = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
                    length = lineFeed != nullptr ? static_cast<std::size_t>(static_cast<const char*>(lineFeed) - at)
                                                 : static_cast<std::size_t>(end - at);
                    hash = HashOf(std::string_view(at, length), scratch);
                } else {
                    length = HashLine(at, end, hash);
                }
                if (length > 0 && at[0] == '/') {
                    listed.push_back((hash & ~kPackageMask) | index);
                }
                at += length + 1;
            }
        };
        // The list is named after the package alone, or after it and its architecture
        // when it may be installed for several; take the other name when the first is
        // missing, as a database written by another dpkg version may have it.
        bool read = buffer.ReadLines(info.Get(), DpkgListName(package).c_str(), take);
        if (!read) {
            listed.resize(before);
            package.multiArchSame = !package.multiArchSame;
            read = buffer.ReadLines(info.Get(), DpkgListName(package).c_str(), take);
        }
        if (!read) {
            listed.resize(before);
            continue;
        }
        std::string infoName = DpkgListName(package);
        infoName.resize(infoName.size() - std::string_view(".list").size());
        m_packages.push_back({package.name, std::move(infoName), {MaintainerName(package.maintainer), package.summary}});
    }

    // Group by the top bits of the hash, about four paths to a group.
    int bits = 1;
    while (bits < 30 && (std::size_t{1} << (bits + 2)) < listed.size()) {
        ++bits;
    }
    m_shift = 64 - bits;
    m_ownGroups.assign((std::size_t{1} << bits) + 1, 0);
    for (const std::uint64_t entry : listed) {
        ++m_ownGroups[GroupOf(entry) + 1];
    }
    for (std::size_t g = 1; g < m_ownGroups.size(); ++g) {
        m_ownGroups[g] += m_ownGroups[g - 1];
    }
    m_ownPaths.resize(listed.size());
    // Each group's start moves along as it fills, ending at the next group's start;
    // moved back one place, the table is whole again.
    for (const std::uint64_t entry : listed) {
        m_ownPaths[m_ownGroups[GroupOf(entry)]++] = entry;
    }
    for (std::size_t g = m_ownGroups.size() - 1; g > 0; --g) {
        m_ownGroups[g] = m_ownGroups[g - 1];
    }
    m_ownGroups[0] = 0;
    m_paths = m_ownPaths;
    m_groups = m_ownGroups;

    if (const std::optional<std::string_view> diversions = buffer.Read(adminDirectory, "diversions")) {
        for (const DpkgDiversion& diversion : ParseDpkgDiversions(*diversions)) {
            m_diversions.push_back({HashOf(diversion.from, scratch), HashOf(diversion.to, scratch), diversion.holder});
        }
    }
    return true;
}

std::vector<std::uint32_t> CDpkgIndex::Listers(std::uint64_t hash) const
{
    std::vector<std::uint32_t> listers;
    const std::size_t group = GroupOf(hash);
    const std::size_t end = std::min<std::size_t>(m_groups[group + 1], m_paths.size());
    for (std::size_t at = m_groups[group]; at < end; ++at) {
        const std::uint64_t entry = m_paths[at];
        const auto package = static_cast<std::uint32_t>(entry & kPackageMask);
        if ((entry & ~kPackageMask) == (hash & ~kPackageMask) && package < m_packages.size() &&
            std::find(listers.begin(), listers.end(), package) == listers.end()) {
            listers.push_back(package);
        }
    }
    return listers;
}

std::optional<CDpkgIndex::Placement> CDpkgIndex::Place(std::string_view path) const
{
    if (path.empty() || path.front() != '/') {
        return std::nullopt;
    }
    std::string scratch;
    const std::uint64_t hash = HashOf(path, scratch);

    // The new name of a diversion holds the file of a package other than the holder.
    for (const Diversion& diversion : m_diversions) {
        if (diversion.to != hash) {
            continue;
        }
        for (const std::uint32_t lister : Listers(diversion.from)) {
            if (m_packages[lister].name != diversion.holder) {
                return Placement{lister, diversion.from};
            }
        }
    }
    // A diverted name holds the holder's own file, or none that a package put there.
    for (const Diversion& diversion : m_diversions) {
        if (diversion.from != hash) {
            continue;
        }
        for (const std::uint32_t lister : Listers(hash)) {
            if (!diversion.holder.empty() && m_packages[lister].name == diversion.holder) {
                return Placement{lister, hash};
            }
        }
        return std::nullopt;
    }
    const std::vector<std::uint32_t> listers = Listers(hash);
    if (listers.empty()) {
        return std::nullopt;
    }
    return Placement{listers.front(), hash};
}

std::optional<PackageTexts> CDpkgIndex::Owner(std::string_view path) const
{
    const std::optional<Placement> placed = Place(path);
    if (!placed) {
        return std::nullopt;
    }
    return m_packages[placed->package].texts;
}

std::optional<PackageRecord> CDpkgIndex::Recorded(std::string_view path) const
{
    const std::optional<Placement> placed = Place(path);
    if (!placed) {
        return std::nullopt;
    }
    const Package& package = m_packages[placed->package];
    PackageRecord record{package.name, kDigestMd5, {}, {}};
    CFileDescriptor admin(::open(m_directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const std::string name = "info/" + package.infoName + ".md5sums";
    CReadBuffer buffer;
    // A name from a damaged cache file never leads out of the info directory.
    const bool plainName = package.infoName.find('/') == std::string::npos;
    const std::optional<std::string_view> sums =
        admin.Valid() && plainName ? buffer.Read(admin.Get(), name.c_str()) : std::optional<std::string_view>();
    if (!sums) {
        struct stat status {};
        const bool missing = admin.Valid() && plainName && ::fstatat(admin.Get(), name.c_str(), &status, 0) != 0 && errno == ENOENT;
        record.failure = missing ? "package " + package.name + " has no list of digests"
                                 : "the digests of package " + package.name + " could not be read";
        return record;
    }
    // The file is found by the hash of its name, in its /usr form, as the index found
    // it: the names in md5sums are those of the package's list, without the first "/".
    std::string scratch;
    std::string absolute;
    std::string_view rest = *sums;
    while (!rest.empty()) {
        const std::size_t feed = rest.find('\n');
        const std::string_view line = rest.substr(0, feed);
        rest.remove_prefix(feed == std::string_view::npos ? rest.size() : feed + 1);
        std::string_view md5;
        std::string_view file;
        if (!ParseMd5sumsLine(line, md5, file)) {
            continue;
        }
        absolute.assign(1, '/').append(file);
        if (HashOf(absolute, scratch) == placed->listedHash) {
            record.digest.resize(md5.size());
            std::transform(md5.begin(), md5.end(), record.digest.begin(),
                           [](char c) { return c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c; });
            return record;
        }
    }
    record.failure = "package " + package.name + " records no digest for it";
    return record;
}

}  // namespace sys
