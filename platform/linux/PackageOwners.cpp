// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/linux/PackageOwners.h"

#include <sys/stat.h>

#include "text/Utf8.h"
#include "formats/VersionBlock.h"
#include "platform/linux/CacheFile.h"
#include "platform/linux/DpkgIndex.h"
#include "platform/linux/RpmDatabase.h"

namespace sys {

namespace {

// Beyond this many files the kept answers start afresh; a listing meets far fewer.
constexpr std::size_t kMaxKeptResources = 4096;

// An empty root counts as "/". Exactly one slash joins the two parts, and the path's leading
// slashes are dropped. For example, root "/mnt" with "/var/lib/rpm" gives "/mnt/var/lib/rpm", and
// root "" with "var/lib/dpkg" gives "/var/lib/dpkg".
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
    // The first name that names a regular, non-empty file is enough.
    for (const char* name : {"rpmdb.sqlite", "Packages.db", "Packages"}) {
        struct stat status {};
        if (::stat((directory + "/" + name).c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Disables both databases, so Load reads nothing and Owner always returns nullopt.
PackageSources PackageSources::None()
{
    PackageSources sources;
    sources.dpkg = false;
    sources.rpm = false;
    return sources;
}

// Keeps the default sources and adds only the user's cache directory.
PackageSources PackageSources::OfThisMachine()
{
    PackageSources sources;
    sources.cacheDirectory = UserCacheDirectory();
    return sources;
}

CPackageOwners::CPackageOwners(PackageSources sources) : m_sources(std::move(sources)) {}

CPackageOwners::~CPackageOwners() = default;

// Runs once, through call_once in Owner. m_loaded is set on every path, including when no database
// opens.
void CPackageOwners::Load()
{
    if (!m_sources.dpkg && !m_sources.rpm) {
        m_loaded = true;
        return;
    }
    // The merge table is read before either database: the dpkg index is loaded with it, and Owner
    // uses it to try rpm under each of a path's names.
    m_merge = CUsrMerge::Read(m_sources.root);
    if (m_sources.dpkg) {
        const std::string directory = m_sources.dpkgDirectory.empty() ? Below(m_sources.root, "var/lib/dpkg")
                                                                      : m_sources.dpkgDirectory;
        auto index = std::make_unique<CDpkgIndex>();
        if (index->Load(directory, m_merge, m_sources.cacheDirectory)) {
            m_dpkg = std::move(index);
        }
    }
    if (m_sources.rpm) {
        // An explicit rpmDatabase is the only candidate. Otherwise the two default locations are
        // tried in order, each joined below the root.
        std::vector<std::string> candidates{m_sources.rpmDatabase};
        if (m_sources.rpmDatabase.empty()) {
            candidates = {"/usr/lib/sysimage/rpm", "/var/lib/rpm"};
        }
        for (const std::string& candidate : candidates) {
            if (!HoldsRpmDatabase(Below(m_sources.root, candidate))) {
                continue;
            }
            auto database = std::make_unique<CRpmDatabase>();
            if (database->Open(m_sources.root, candidate)) {
                m_rpm = std::move(database);
            }
            // The search stops at the first candidate that holds a database even when Open fails,
            // so later candidates are not tried.
            break;
        }
    }
    m_loaded = true;
}

// dpkg is asked first and rpm only when dpkg has no owner. rpm lookups are serialised by
// m_rpmMutex; dpkg lookups take no lock here.
std::optional<PackageTexts> CPackageOwners::Owner(std::string_view path)
{
    std::call_once(m_loadOnce, [this] { Load(); });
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

// An empty cached vector means no owner. The lock is released while Owner runs, so two threads may
// both build an answer for one path; emplace keeps whichever arrives first.
DWORD CPackageOwners::VersionResource(std::string_view path, std::vector<std::uint8_t>& resource)
{
    {
        std::lock_guard lock(m_resourcesMutex);
        if (const auto known = m_resources.find(std::string(path)); known != m_resources.end()) {
            resource = known->second;
            return resource.empty() ? ERROR_RESOURCE_TYPE_NOT_FOUND : ERROR_SUCCESS;
        }
    }
    resource.clear();
    if (const std::optional<PackageTexts> texts = Owner(path)) {
        // A record keeps 255 characters of each; the cut also keeps every node of the
        // block within its 16-bit length, whatever a database holds.
        const auto cut = [](const std::string& text) { return Utf8ToWide(text).substr(0, 255); };
        // The string table's key and the translation pair below name the same language and code
        // page and must be kept in step.
        VersionStringTable table{L"040904b0", {}};
        if (!texts->company.empty()) {
            table.strings.emplace_back(L"CompanyName", cut(texts->company));
        }
        if (!texts->description.empty()) {
            table.strings.emplace_back(L"FileDescription", cut(texts->description));
        }
        VersionResourceSpec layout;
        // With the root value cleared, the resource carries no fixed file information, only the
        // strings.
        layout.rootValue.clear();
        layout.stringTables.push_back(std::move(table));
        layout.translation = TranslationBytes({{0x0409, 0x04B0}});
        resource = BuildVersionResource(layout);
    }
    std::lock_guard lock(m_resourcesMutex);
    // When the map is full it is emptied as a whole instead of evicting single entries.
    if (m_resources.size() >= kMaxKeptResources) {
        m_resources.clear();
    }
    m_resources.emplace(path, resource);
    return resource.empty() ? ERROR_RESOURCE_TYPE_NOT_FOUND : ERROR_SUCCESS;
}

}  // namespace sys
