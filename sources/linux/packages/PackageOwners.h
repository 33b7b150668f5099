// SPDX-License-Identifier: GPL-2.0-or-later
// The package that owns a file, from the machine's package databases: dpkg's, then
// rpm's where one exists. They are read at the first question, so a run that never
// asks for version texts never reads them.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sources/linux/packages/Digester.h"
#include "sources/linux/packages/PackageRecord.h"
#include "sources/linux/packages/PackageTexts.h"
#include "sources/linux/packages/UsrMerge.h"

namespace sys {

class CDpkgIndex;
class CRpmDatabase;

// Where the databases are; tests point them at databases of their own.
struct PackageSources {
    // The file system that the databases describe; its top-level links give the /usr
    // merge.
    std::string root = "/";
    bool dpkg = true;
    // dpkg's admin directory; empty for var/lib/dpkg below root.
    std::string dpkgDirectory;
    bool rpm = true;
    // rpm's database directory below root (as rpm's --dbpath); empty for the first of
    // usr/lib/sysimage/rpm and var/lib/rpm that holds a database.
    std::string rpmDatabase;
    // Where the dpkg index is kept between runs (the file dpkg-owners in it); empty
    // for none, and the index is then read from the database every run.
    std::string cacheDirectory;

    // Asks no database at all.
    static PackageSources None();
    // The machine's databases, the dpkg index kept in the user's cache directory.
    static PackageSources OfThisMachine();
};

class CPackageOwners {
public:
    explicit CPackageOwners(PackageSources sources = {});
    ~CPackageOwners();
    CPackageOwners(const CPackageOwners&) = delete;
    CPackageOwners& operator=(const CPackageOwners&) = delete;

    // The texts of the package that owns the file at path (UTF-8); nothing when no
    // package does.
    std::optional<PackageTexts> Owner(std::string_view path);

    // What the database of the package that owns the file at path (UTF-8) records of
    // it (see PackageRecord); nothing when no package owns it. When a database that is
    // there could not be read and none that could owns the file, a record without a
    // package says so.
    std::optional<PackageRecord> Recorded(std::string_view path);

    // A digester for algorithm (rpm's numbers): MD5 of our own, the others librpm's
    // where an rpm database was opened; null for one that none has.
    std::unique_ptr<CDigester> Digester(std::uint32_t algorithm);

    // Whether the databases have been read.
    bool Loaded() const { return m_loaded; }

private:
    void Load();

    PackageSources m_sources;
    std::once_flag m_loadOnce;
    std::atomic<bool> m_loaded = false;
    CUsrMerge m_merge;
    std::unique_ptr<CDpkgIndex> m_dpkg;
    std::mutex m_rpmMutex;  // librpm's handles serve one caller at a time
    std::unique_ptr<CRpmDatabase> m_rpm;
    // The database that is there but could not be read ("dpkg", "rpm"); empty when
    // each one there was read.
    std::string m_unreadable;
};

}  // namespace sys
