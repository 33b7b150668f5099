// SPDX-License-Identifier: GPL-2.0-or-later
// The dpkg index as a file in the user's cache directory, and back.
#include "sources/linux/packages/DpkgIndex.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "sources/linux/packages/CacheFile.h"
#include "sources/linux/packages/CacheRecords.h"

namespace sys {

namespace {

// The saved index: a header, the state it was read in, its tables, and a checksum of
// all that comes before it. Integers are in the machine's own order: the file is for
// this machine alone, and a file from another fails the header.
constexpr char kCacheMagic[8] = {'K', 'S', 'D', 'P', 'K', 'G', 'I', 'X'};
constexpr std::uint32_t kCacheFormat = 4;
constexpr std::uint32_t kByteOrderMark = 0x01020304;
constexpr std::size_t kMaxCacheSize = std::size_t{256} << 20;
constexpr const char* kCacheName = "dpkg-owners";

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

bool CDpkgIndex::TakeSaved(const std::string& cacheDirectory, const std::string& state)
{
    std::optional<CFileBytes> saved = ReadCacheFile(cacheDirectory, kCacheName, kMaxCacheSize);
    return saved && Restore(std::move(*saved), state);
}

void CDpkgIndex::Save(const std::string& cacheDirectory, const std::string& state) const
{
    ReplaceCacheFile(cacheDirectory, kCacheName, Saved(state));
}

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
        out.Text(package.infoName);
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
    out.Number(CacheChecksum(out.Result()));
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
    if (CacheChecksum(saved) != sum) {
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
    if (!in.Number(packages) || packages > kPackageMask + 1 || !in.Holds(packages, 4 * sizeof(std::uint32_t))) {
        return false;
    }
    m_packages.resize(packages);
    for (Package& package : m_packages) {
        in.Text(package.name);
        in.Text(package.infoName);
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

}  // namespace sys
