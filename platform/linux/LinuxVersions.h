// SPDX-License-Identifier: GPL-2.0-or-later
// Version resources of files on Linux: the file's own PE version resource, read with
// the portable parser, and cached per file identity so that a listing that meets the
// same library in every process parses it once. A file without one answers with the
// texts of the package that owns it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "platform/Types.h"
#include "platform/linux/PackageOwners.h"

namespace sys {

class CLinuxVersions {
public:
    explicit CLinuxVersions(PackageSources packages = {}) : m_packages(std::move(packages)) {}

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

    std::mutex m_mutex;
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
};

}  // namespace sys
