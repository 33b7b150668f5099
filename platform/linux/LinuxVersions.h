// SPDX-License-Identifier: GPL-2.0-or-later
// Version resources of files on Linux: the file's own PE version resource, read with
// the portable parser, and cached per file identity so that a listing that meets the
// same library in every process parses it once. A file without one answers with the
// texts of the package that owns it. A path asked again within a moment gets the same
// answer without a look at the file: a listing asks for the same few executables and
// libraries thousands of times.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "platform/Types.h"
#include "platform/linux/MonotonicClock.h"
#include "sources/linux/packages/PackageOwners.h"

namespace sys {

class CLinuxVersions {
public:
    explicit CLinuxVersions(PackageSources packages = {}, MillisecondClock clock = MonotonicMilliseconds)
        : m_clock(std::move(clock)), m_packages(std::move(packages))
    {
    }

    // How long an answer for a path stands.
    static constexpr std::uint64_t kMomentMilliseconds = 1000;

    // ERROR_SUCCESS with the raw version resource (the file's own, else one made from
    // its package's texts), or the error to report: the file's (missing, no access) or
    // the parser's (not a PE file, no version resource) when no package owns it.
    DWORD Load(LPCWSTR path, std::vector<std::uint8_t>& resource);

    // How many times a file was parsed, not answered from the cache.
    std::size_t ParseCount();

    // Whether the package databases have been read.
    bool PackagesLoaded() const { return m_packages.Loaded(); }

private:
    DWORD LoadAfresh(LPCWSTR path, std::vector<std::uint8_t>& resource);

    // The error of a file without a version resource of its own, or ERROR_SUCCESS with
    // the resource its package gives.
    DWORD OrFromPackage(DWORD error, const std::string& path, std::vector<std::uint8_t>& resource);

    // The owning package's texts as a version resource: CompanyName and
    // FileDescription in one English (United States, Unicode) block, no fixed file
    // information. ERROR_SUCCESS, or ERROR_RESOURCE_TYPE_NOT_FOUND when no package owns
    // the file. Answers are kept per path: a listing asks twice for every module of
    // every process.
    DWORD PackageResource(std::string_view path, std::vector<std::uint8_t>& resource);

    // A file is the same file while its device, inode, size and modification time are.
    struct FileIdentity {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t size = 0;
        std::int64_t modifiedSeconds = 0;
        std::int64_t modifiedNanoseconds = 0;
        auto Tie() const { return std::tie(device, inode, size, modifiedSeconds, modifiedNanoseconds); }
        bool operator<(const FileIdentity& other) const { return Tie() < other.Tie(); }
    };
    struct Result {
        DWORD error = ERROR_SUCCESS;
        std::vector<std::uint8_t> resource;
    };

    // Paths compared as the views they are asked as.
    struct PathHash {
        using is_transparent = void;
        std::size_t operator()(std::wstring_view path) const { return std::hash<std::wstring_view>()(path); }
    };
    struct Answer {
        std::uint64_t at = 0;  // milliseconds
        DWORD error = ERROR_SUCCESS;
        std::vector<std::uint8_t> resource;
    };

    MillisecondClock m_clock;
    std::mutex m_mutex;
    std::unordered_map<std::wstring, Answer, PathHash, std::equal_to<>> m_answers;
    std::map<FileIdentity, Result> m_cache;
    std::size_t m_parses = 0;
    // The last answer, for the call that follows it for the same path.
    struct LastAnswer {
        std::wstring path;
        DWORD error = ERROR_SUCCESS;
        std::vector<std::uint8_t> resource;
        bool pending = false;
    };
    LastAnswer m_last;
    CPackageOwners m_packages;
    std::mutex m_resourcesMutex;
    std::unordered_map<std::string, std::vector<std::uint8_t>> m_resources;  // empty: no owner
};

}  // namespace sys
