// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/linux/DpkgIndex.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/linux/CacheFile.h"
#include "platform/linux/DpkgParsers.h"
#include "platform/linux/FileDescriptor.h"
#include "platform/linux/PathHash.h"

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

// The saved index: a header, the state it was read in, its tables, and a checksum of
// all that comes before it. Integers are in the machine's own order: the file is for
// this machine alone, and a file from another fails the header.
constexpr char kCacheMagic[8] = {'K', 'S', 'D', 'P', 'K', 'G', 'I', 'X'};
constexpr std::uint32_t kCacheFormat = 3;
constexpr std::uint32_t kByteOrderMark = 0x01020304;
constexpr std::size_t kMaxCacheSize = std::size_t{256} << 20;
constexpr const char* kCacheName = "dpkg-owners";

class CCacheWriter {
public:
    void Bytes(const void* data, std::size_t size) { m_bytes.append(static_cast<const char*>(data), size); }
    template <typename Integer>
    void Number(Integer value)
    {
        Bytes(&value, sizeof value);
    }
    void Text(std::string_view text)
    {
        Number(static_cast<std::uint32_t>(text.size()));
        Bytes(text.data(), text.size());
    }
    // Zeros up to the next multiple of eight bytes: the tables after it are used where
    // they lie in the bytes read from the file, which start at a page boundary.
    void Align() { m_bytes.resize((m_bytes.size() + 7) / 8 * 8, '\0'); }
    std::string& Result() { return m_bytes; }

private:
    std::string m_bytes;
};

// Reads what a CCacheWriter wrote; every read fails, and keeps failing, past the end.
class CCacheReader {
public:
    explicit CCacheReader(std::string_view bytes) : m_bytes(bytes) {}
    bool Bytes(void* data, std::size_t size)
    {
        if (size > m_bytes.size()) {
            m_bytes = {};
            m_failed = true;
            return false;
        }
        std::memcpy(data, m_bytes.data(), size);
        m_bytes.remove_prefix(size);
        return true;
    }
    template <typename Integer>
    bool Number(Integer& value)
    {
        return Bytes(&value, sizeof value);
    }
    bool Text(std::string& text)
    {
        std::uint32_t size = 0;
        if (!Number(size) || size > m_bytes.size()) {
            m_failed = true;
            return false;
        }
        text.assign(m_bytes.data(), size);
        m_bytes.remove_prefix(size);
        return true;
    }
    // Skips to the next multiple of eight bytes from start, as Align wrote.
    bool Align(const char* start)
    {
        const auto at = static_cast<std::size_t>(m_bytes.data() - start);
        const std::size_t padding = (8 - at % 8) % 8;
        char skipped[8];
        return Bytes(skipped, padding);
    }
    // The next count items of T where they lie (the bytes must be aligned for T).
    template <typename T>
    std::span<const T> View(std::uint64_t count)
    {
        if (!Holds(count, sizeof(T))) {
            m_bytes = {};
            m_failed = true;
            return {};
        }
        const std::span<const T> items(reinterpret_cast<const T*>(m_bytes.data()), static_cast<std::size_t>(count));
        m_bytes.remove_prefix(static_cast<std::size_t>(count) * sizeof(T));
        return items;
    }
    // Whether count items of at least itemSize bytes each can still be there.
    bool Holds(std::uint64_t count, std::size_t itemSize) const { return count <= m_bytes.size() / itemSize; }
    bool Failed() const { return m_failed; }
    std::size_t Left() const { return m_bytes.size(); }

private:
    std::string_view m_bytes;
    bool m_failed = false;
};

// A checksum of bytes, 32 at a time in four independent lanes (the file is some two
// megabytes, read at every run): it catches a file damaged on disk or cut short, not
// one forged (a forger would have to be the user, who owns the file).
std::uint64_t Checksum(std::string_view bytes)
{
    constexpr std::uint64_t kPrime = 0x100000001B3u;
    std::uint64_t lanes[4] = {0x9E3779B97F4A7C15u ^ bytes.size(), 0xC2B2AE3D27D4EB4Fu, 0x165667B19E3779F9u,
                              0x27D4EB2F165667C5u};
    std::size_t at = 0;
    for (; at + 32 <= bytes.size(); at += 32) {
        for (std::size_t lane = 0; lane < 4; ++lane) {
            std::uint64_t word = 0;
            std::memcpy(&word, bytes.data() + at + lane * 8, 8);
            lanes[lane] = (lanes[lane] ^ word) * kPrime;
            lanes[lane] ^= lanes[lane] >> 29;
        }
    }
    std::uint64_t sum = lanes[0];
    for (std::size_t lane = 1; lane < 4; ++lane) {
        sum = (sum ^ lanes[lane]) * kPrime;
        sum ^= sum >> 29;
    }
    for (; at < bytes.size(); ++at) {
        sum = (sum ^ static_cast<unsigned char>(bytes[at])) * kPrime;
    }
    return sum;
}

void AppendStamp(CCacheWriter& state, int directory, const char* name)
{
    struct stat status {};
    if (::fstatat(directory, name, &status, 0) != 0) {
        state.Number(std::int32_t{-1});
        state.Number(static_cast<std::int32_t>(errno));
        return;
    }
    state.Number(std::int32_t{0});
    for (const std::int64_t field :
         {static_cast<std::int64_t>(status.st_dev), static_cast<std::int64_t>(status.st_ino),
          static_cast<std::int64_t>(status.st_size), static_cast<std::int64_t>(status.st_mtim.tv_sec),
          static_cast<std::int64_t>(status.st_mtim.tv_nsec), static_cast<std::int64_t>(status.st_ctim.tv_sec),
          static_cast<std::int64_t>(status.st_ctim.tv_nsec)}) {
        state.Number(field);
    }
}

}  // namespace

std::string CDpkgIndex::StateOf(int admin, const std::string& directory) const
{
    CCacheWriter state;
    state.Text(directory);
    state.Number(static_cast<std::uint32_t>(m_merge.Aliases().size()));
    for (const CUsrMerge::Alias& alias : m_merge.Aliases()) {
        state.Text(alias.first);
        state.Text(alias.second);
    }
    // The status file is replaced at every change; the info directory changes as lists
    // are renamed into place or removed.
    for (const char* name : {"status", "info", "diversions"}) {
        AppendStamp(state, admin, name);
    }
    return std::move(state.Result());
}

std::string CDpkgIndex::Saved(const std::string& state) const
{
    CCacheWriter out;
    out.Bytes(kCacheMagic, sizeof kCacheMagic);
    out.Number(kCacheFormat);
    out.Number(kByteOrderMark);
    out.Text(state);
    out.Number(static_cast<std::uint32_t>(m_packages.size()));
    for (const Package& package : m_packages) {
        out.Text(package.name);
        out.Text(package.texts.company);
        out.Text(package.texts.description);
    }
    out.Number(static_cast<std::uint32_t>(m_diversions.size()));
    for (const Diversion& diversion : m_diversions) {
        out.Number(diversion.from);
        out.Number(diversion.to);
        out.Text(diversion.holder);
    }
    out.Number(static_cast<std::int32_t>(m_shift));
    out.Number(static_cast<std::uint64_t>(m_groups.size()));
    out.Number(static_cast<std::uint64_t>(m_paths.size()));
    out.Align();
    out.Bytes(m_paths.data(), m_paths.size() * sizeof m_paths[0]);
    out.Bytes(m_groups.data(), m_groups.size() * sizeof m_groups[0]);
    out.Number(Checksum(out.Result()));
    return std::move(out.Result());
}

bool CDpkgIndex::Restore(CFileBytes file, const std::string& state)
{
    std::string_view saved = file.Bytes();
    std::uint64_t sum = 0;
    if (saved.size() < sizeof sum) {
        return false;
    }
    std::memcpy(&sum, saved.data() + saved.size() - sizeof sum, sizeof sum);
    saved.remove_suffix(sizeof sum);
    if (Checksum(saved) != sum) {
        return false;
    }
    CCacheReader in(saved);
    char magic[sizeof kCacheMagic] = {};
    std::uint32_t format = 0;
    std::uint32_t byteOrder = 0;
    std::string savedState;
    if (!in.Bytes(magic, sizeof magic) || std::memcmp(magic, kCacheMagic, sizeof magic) != 0 ||
        !in.Number(format) || format != kCacheFormat || !in.Number(byteOrder) || byteOrder != kByteOrderMark ||
        !in.Text(savedState) || savedState != state) {
        return false;
    }
    std::uint32_t packages = 0;
    if (!in.Number(packages) || packages > kPackageMask + 1 || !in.Holds(packages, 3 * sizeof(std::uint32_t))) {
        return false;
    }
    m_packages.resize(packages);
    for (Package& package : m_packages) {
        in.Text(package.name);
        in.Text(package.texts.company);
        in.Text(package.texts.description);
    }
    std::uint32_t diversions = 0;
    if (!in.Number(diversions) || !in.Holds(diversions, 2 * sizeof(std::uint64_t) + sizeof(std::uint32_t))) {
        return false;
    }
    m_diversions.resize(diversions);
    for (Diversion& diversion : m_diversions) {
        in.Number(diversion.from);
        in.Number(diversion.to);
        in.Text(diversion.holder);
    }
    // One more group start than groups, from 0 to the number of paths. Listers bounds
    // what it reads by the tables themselves, so a start out of order or a package
    // out of range (in a file that passed its checksum) gives wrong answers at worst,
    // never a read out of bounds: they are not checked here, entry by entry.
    std::int32_t shift = 0;
    std::uint64_t groups = 0;
    std::uint64_t paths = 0;
    if (!in.Number(shift) || shift < 64 - 30 || shift > 63 || !in.Number(groups) ||
        groups != (std::uint64_t{1} << (64 - shift)) + 1 || !in.Number(paths) || !in.Align(saved.data())) {
        return false;
    }
    const std::span<const std::uint64_t> pathTable = in.View<std::uint64_t>(paths);
    const std::span<const std::uint32_t> groupTable = in.View<std::uint32_t>(groups);
    if (in.Failed() || in.Left() != 0 || groupTable.front() != 0 || groupTable.back() != paths) {
        return false;
    }
    m_shift = shift;
    m_paths = pathTable;
    m_groups = groupTable;
    m_saved = std::move(file);
    return true;
}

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
        if (std::optional<CFileBytes> saved = ReadCacheFile(cacheDirectory, kCacheName, kMaxCacheSize)) {
            if (Restore(std::move(*saved), state)) {
                m_fromCache = true;
                return true;
            }
            Clear();
        }
    }
    if (!Read(admin.Get())) {
        Clear();
        return false;
    }
    if (!cacheDirectory.empty()) {
        ReplaceCacheFile(cacheDirectory, kCacheName, Saved(state));  // a run without it only reads again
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
        m_packages.push_back({package.name, {MaintainerName(package.maintainer), package.summary}});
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

std::optional<PackageTexts> CDpkgIndex::Owner(std::string_view path) const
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
                return m_packages[lister].texts;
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
                return m_packages[lister].texts;
            }
        }
        return std::nullopt;
    }
    const std::vector<std::uint32_t> listers = Listers(hash);
    if (listers.empty()) {
        return std::nullopt;
    }
    return m_packages[listers.front()].texts;
}

}  // namespace sys
