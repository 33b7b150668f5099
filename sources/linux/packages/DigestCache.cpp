// SPDX-License-Identifier: GPL-2.0-or-later
#include "sources/linux/packages/DigestCache.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "sources/linux/packages/CacheFile.h"
#include "sources/linux/packages/CacheRecords.h"

namespace sys {

namespace {

// The file: a header, the entries, and a checksum of all that comes before it.
constexpr char kCacheMagic[8] = {'K', 'S', 'D', 'I', 'G', 'E', 'S', 'T'};
// Restore refuses any other format number, so a change to the entry layout needs a new number
// here; the old file is then dropped and written anew.
constexpr std::uint32_t kCacheFormat = 1;
// Written in the machine's own order, this mark reads back as another number on a machine of the
// other byte order, so such a file fails its header.
constexpr std::uint32_t kByteOrderMark = 0x01020304;
constexpr const char* kCacheName = "file-digests";
// Per entry: identity (40 bytes), algorithm (4), the digest's length (4) and at most
// the 128 hex digits of a SHA-512.
constexpr std::size_t kMaxDigest = 128;
// For 4096 entries of at most 40 + 4 + 4 + 128 = 176 bytes this is 720,896 bytes, plus 64 for the
// 20-byte header and the 8-byte checksum; a larger file is not read.
constexpr std::size_t kMaxCacheSize = CDigestCache::kMaxEntries * (48 + kMaxDigest) + 64;

std::int64_t Nanoseconds(const struct timespec& time)
{
    // A time of 2 s and 5 ns gives 2'000'000'005 ns.
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

bool IsHexDigest(std::string_view digest)
{
    // Only lowercase hex passes: Put drops, and Restore refuses, an empty or uppercase digest, and
    // the bound keeps each entry within kMaxCacheSize.
    if (digest.empty() || digest.size() > kMaxDigest) {
        return false;
    }
    for (const char c : digest) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

}  // namespace

FileIdentity FileIdentity::Of(const struct stat& status)
{
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
            static_cast<std::int64_t>(status.st_size), Nanoseconds(status.st_mtim), Nanoseconds(status.st_ctim)};
}

std::size_t CDigestCache::KeyHash::operator()(const FileIdentity& file) const
{
    // Only inode, device and change time are mixed; identities that differ only in size or
    // modification time share a bucket and are told apart by operator==.
    std::uint64_t hash = file.inode * 0x9E3779B97F4A7C15u;
    hash ^= (file.device + static_cast<std::uint64_t>(file.changed)) * 0xC2B2AE3D27D4EB4Fu;
    return static_cast<std::size_t>(hash ^ (hash >> 29));
}

CDigestCache::CDigestCache(std::string directory) : m_directory(std::move(directory)) {}

void CDigestCache::Load()
{
    // Set first, so a missing or refused file still counts as loaded and Find reads the file at
    // most once per object.
    m_loaded = true;
    if (m_directory.empty()) {
        return;
    }
    const std::optional<CFileBytes> saved = ReadCacheFile(m_directory, kCacheName, kMaxCacheSize);
    // A missing file leaves the cache empty and unchanged; only a file read but refused marks it
    // changed, so Save replaces it even if nothing is put.
    if (saved && !Restore(saved->Bytes())) {
        // Damaged, or of another format: written anew at the next Save.
        m_entries.clear();
        m_index.clear();
        m_changed = true;
    }
}

const std::string* CDigestCache::Find(const FileIdentity& file, std::uint32_t algorithm)
{
    if (!m_loaded) {
        Load();
    }
    // One identity can have several entries, one for each algorithm.
    const auto [begin, end] = m_index.equal_range(file);
    for (auto at = begin; at != end; ++at) {
        Entry& entry = m_entries[at->second];
        if (entry.algorithm == algorithm) {
            // Marked so that Save keeps it ahead of the entries not asked for in this run.
            entry.used = true;
            return &entry.digest;
        }
    }
    return nullptr;
}

void CDigestCache::Put(const FileIdentity& file, std::uint32_t algorithm, std::string digest)
{
    if (!IsHexDigest(digest)) {
        return;
    }
    // Find also loads the file and marks the entry used; the same digest put again costs no write.
    if (const std::string* known = Find(file, algorithm)) {
        if (*known == digest) {
            return;
        }
        const auto [begin, end] = m_index.equal_range(file);
        for (auto at = begin; at != end; ++at) {
            if (m_entries[at->second].algorithm == algorithm) {
                m_entries[at->second].digest = std::move(digest);
                break;
            }
        }
    } else {
        // The entry's index is its position once pushed: the vector's size before the push.
        m_index.emplace(file, m_entries.size());
        m_entries.push_back({file, algorithm, std::move(digest), true});
    }
    m_changed = true;
}

void CDigestCache::Save()
{
    if (!m_changed) {
        // Nothing to write, but the marks are reset so that the next Save ranks by what is asked
        // for after this one.
        for (Entry& entry : m_entries) {
            entry.used = false;
        }
        return;
    }
    // The digests of this run's files first: those are the ones the next run asks for.
    std::vector<Entry> kept;
    kept.reserve(std::min(m_entries.size(), kMaxEntries));
    // Used entries first, then the rest, each in their old order: with 4000 used and 500 unused,
    // all 4000 and the first 96 unused are kept.
    for (const bool used : {true, false}) {
        for (Entry& entry : m_entries) {
            if (entry.used == used && kept.size() < kMaxEntries) {
                kept.push_back(std::move(entry));
                kept.back().used = false;
            }
        }
    }
    m_entries = std::move(kept);
    // Positions moved when entries were dropped, so the index is rebuilt from the new ones.
    m_index.clear();
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        m_index.emplace(m_entries[i].file, i);
    }
    // A cache that cannot be written costs the next run the reading, nothing else.
    if (m_directory.empty() || ReplaceCacheFile(m_directory, kCacheName, Saved())) {
        m_changed = false;
    }
}

std::string CDigestCache::Saved() const
{
    CCacheWriter out;
    out.Bytes(kCacheMagic, sizeof kCacheMagic);
    out.Number(kCacheFormat);
    out.Number(kByteOrderMark);
    out.Number(static_cast<std::uint32_t>(m_entries.size()));
    for (const Entry& entry : m_entries) {
        out.Number(entry.file.device);
        out.Number(entry.file.inode);
        out.Number(entry.file.size);
        out.Number(entry.file.modified);
        out.Number(entry.file.changed);
        out.Number(entry.algorithm);
        out.Text(entry.digest);
    }
    // The checksum covers the header too; Restore checks it before reading anything.
    out.Number(CacheChecksum(out.Result()));
    return std::move(out.Result());
}

bool CDigestCache::Restore(std::string_view saved)
{
    std::uint64_t sum = 0;
    // Fewer than eight bytes cannot hold the checksum; an empty file ends here.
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
    std::uint32_t count = 0;
    if (!in.Bytes(magic, sizeof magic) || std::memcmp(magic, kCacheMagic, sizeof magic) != 0 ||
        !in.Number(format) || format != kCacheFormat || !in.Number(byteOrder) || byteOrder != kByteOrderMark ||
        !in.Number(count) || count > kMaxEntries) {
        return false;
    }
    // Filled apart from m_entries, which is left as it was unless the whole file is accepted.
    std::vector<Entry> entries(count);
    for (Entry& entry : entries) {
        if (!in.Number(entry.file.device) || !in.Number(entry.file.inode) || !in.Number(entry.file.size) ||
            !in.Number(entry.file.modified) || !in.Number(entry.file.changed) || !in.Number(entry.algorithm) ||
            !in.Text(entry.digest) || !IsHexDigest(entry.digest)) {
            return false;
        }
    }
    // Bytes left over mean the count disagrees with the entries.
    if (in.Left() != 0) {
        return false;
    }
    m_entries = std::move(entries);
    m_index.clear();
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        m_index.emplace(m_entries[i].file, i);
    }
    return true;
}

}  // namespace sys
