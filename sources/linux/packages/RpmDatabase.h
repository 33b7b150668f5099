// SPDX-License-Identifier: GPL-2.0-or-later
// Which rpm package owns a file, asked of an rpm database through librpm.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "sources/linux/packages/Digester.h"
#include "sources/linux/packages/PackageRecord.h"
#include "sources/linux/packages/PackageTexts.h"

struct rpmts_s;

namespace sys {

class CRpmDatabase {
public:
    CRpmDatabase() = default;
    ~CRpmDatabase();
    CRpmDatabase(const CRpmDatabase&) = delete;
    CRpmDatabase& operator=(const CRpmDatabase&) = delete;

    // Opens the database in databasePath (as rpm's --dbpath: below root) for reading.
    // False when librpm cannot read its configuration or open the database.
    bool Open(const std::string& root, const std::string& databasePath);

    // The vendor (the packager's name when the package names no vendor) and the summary of
    // the package that lists path among its installed files. Not thread-safe.
    std::optional<PackageTexts> Owner(const std::string& path) const;

    // The name of the package that lists path among its installed files and the
    // digest it records of the file (its FILEDIGESTS, in the algorithm of its
    // FILEDIGESTALGO), or why there is none: a %ghost file has none, nor has a
    // package built without digests. Nothing when no package lists path. Not
    // thread-safe.
    std::optional<PackageRecord> Recorded(const std::string& path) const;

    // A digester of librpm's for algorithm (by rpm's numbers); null when librpm has
    // none or was not opened.
    std::unique_ptr<CDigester> Digester(std::uint32_t algorithm) const;

private:
    rpmts_s* m_transactionSet = nullptr;
};

}  // namespace sys
