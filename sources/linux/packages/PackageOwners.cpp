// SPDX-License-Identifier: GPL-2.0-or-later
#include "sources/linux/packages/PackageOwners.h"

#include <sys/stat.h>

#include "sources/linux/packages/CacheFile.h"
#include "sources/linux/packages/DpkgIndex.h"
#include "sources/linux/packages/Md5.h"
#include "sources/linux/packages/RpmDatabase.h"

namespace sys {

namespace {

// Joins a path under root, whatever slashes either side has. Root "" or "/" with "var/lib/dpkg"
// gives "/var/lib/dpkg", and root "/srv/x" with "/var/lib/rpm" gives "/srv/x/var/lib/rpm".
std::string Below(const std::string& root, std::string_view path)
{
    std::string joined = root.empty() ? "/" : root;
    if (joined.back() != '/') {
        joined += '/';
    }
    while (!path.empty() && path.front() == '/') {
        path.remove_prefix(1);
    }
    return joined += path;
}

// A directory holds an rpm database when it has the main file of one of the back ends
// (sqlite, ndb, Berkeley DB). Debian's rpm package leaves an empty /var/lib/rpm.
bool HoldsRpmDatabase(const std::string& directory)
{
    for (const char* name : {"rpmdb.sqlite", "Packages.db", "Packages"}) {
        struct stat status {};
        // An empty file counts as no database, as does a missing one or one that is not a regular
        // file.
        if (::stat((directory + "/" + name).c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

// With both flags off, Load returns at once and every question answers nothing.
PackageSources PackageSources::None()
{
    PackageSources sources;
    sources.dpkg = false;
    sources.rpm = false;
    return sources;
}

// The defaults (root "/", dpkg and rpm both on) plus a cache directory.
PackageSources PackageSources::OfThisMachine()
{
    PackageSources sources;
    sources.cacheDirectory = UserCacheDirectory();
    return sources;
}

CPackageOwners::CPackageOwners(PackageSources sources) : m_sources(std::move(sources)) {}

CPackageOwners::~CPackageOwners() = default;

void CPackageOwners::Load()
{
    if (!m_sources.dpkg && !m_sources.rpm) {
        m_loaded = true;
        return;
    }
    // Read first, because the dpkg index is loaded with it and rpm lookups try every name it gives
    // for a path.
    m_merge = CUsrMerge::Read(m_sources.root);
    if (m_sources.dpkg) {
        // An explicit dpkgDirectory is used as given, not joined to root.
        const std::string directory = m_sources.dpkgDirectory.empty() ? Below(m_sources.root, "var/lib/dpkg")
                                                                      : m_sources.dpkgDirectory;
        auto index = std::make_unique<CDpkgIndex>();
        if (index->Load(directory, m_merge, m_sources.cacheDirectory)) {
            m_dpkg = std::move(index);
        } else if (struct stat status {}; ::stat((directory + "/status").c_str(), &status) == 0) {
            m_unreadable = "dpkg";  // a status file that could not be read
        }
    }
    if (m_sources.rpm) {
        std::vector<std::string> candidates{m_sources.rpmDatabase};
        if (m_sources.rpmDatabase.empty()) {
            candidates = {"/usr/lib/sysimage/rpm", "/var/lib/rpm"};
        }
        // The first candidate that holds a database decides, even when it fails to open. Later
        // candidates are not tried.
        for (const std::string& candidate : candidates) {
            if (!HoldsRpmDatabase(Below(m_sources.root, candidate))) {
                continue;
            }
            auto database = std::make_unique<CRpmDatabase>();
            if (database->Open(m_sources.root, candidate)) {
                m_rpm = std::move(database);
            } else if (m_unreadable.empty()) {
                m_unreadable = "rpm";
            }
            break;
        }
    }
    m_loaded = true;
}

std::optional<PackageTexts> CPackageOwners::Owner(std::string_view path)
{
    // Concurrent first callers wait here until Load has finished.
    std::call_once(m_loadOnce, [this] { Load(); });
    // dpkg is asked first; rpm is asked only for files that dpkg does not own.
    if (m_dpkg) {
        if (std::optional<PackageTexts> texts = m_dpkg->Owner(path)) {
            return texts;
        }
    }
    if (m_rpm) {
        // rpm keeps each path as its package listed it, which may be any of its names.
        std::lock_guard lock(m_rpmMutex);
        for (const std::string& name : m_merge.Names(path)) {
            if (std::optional<PackageTexts> texts = m_rpm->Owner(name)) {
                return texts;
            }
        }
    }
    return std::nullopt;
}

std::optional<PackageRecord> CPackageOwners::Recorded(std::string_view path)
{
    std::call_once(m_loadOnce, [this] { Load(); });
    if (m_dpkg) {
        if (std::optional<PackageRecord> record = m_dpkg->Recorded(path)) {
            return record;
        }
    }
    if (m_rpm) {
        std::lock_guard lock(m_rpmMutex);
        for (const std::string& name : m_merge.Names(path)) {
            if (std::optional<PackageRecord> record = m_rpm->Recorded(name)) {
                return record;
            }
        }
    }
    // Reached only when no readable database owns the file. The record has an empty package and
    // algorithm 0.
    if (!m_unreadable.empty()) {
        return PackageRecord{{}, 0, {}, "the " + m_unreadable + " database could not be read"};
    }
    return std::nullopt;
}

std::unique_ptr<CDigester> CPackageOwners::Digester(std::uint32_t algorithm)
{
    // MD5 needs no database, so asking for it never triggers Load.
    if (algorithm == kDigestMd5) {
        return std::make_unique<CMd5>();
    }
    std::call_once(m_loadOnce, [this] { Load(); });
    if (m_rpm) {
        std::lock_guard lock(m_rpmMutex);
        return m_rpm->Digester(algorithm);
    }
    return nullptr;
}

}  // namespace sys
