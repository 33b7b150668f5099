// SPDX-License-Identifier: GPL-2.0-or-later
// Whether files are the ones their packages installed (see snapshot/Authenticity.h):
// the file's digest against the one its package's database recorded.
//
//   no package owns the path          Unverified, "not from a package"
//   the digests agree                 Verified by the package
//   they differ                       Tampered, "differs from package NAME"
//   no check could be made            Unknown, "could not be checked: WHY": the file is
//                                     gone, access was denied, it is no regular file,
//                                     the database could not be read, or the package
//                                     recorded no digest of it (dpkg keeps none of a
//                                     configuration file, rpm none of a %ghost)
//
// Only files that a package owns are read. Each is opened once, by the path as given
// (links followed, as the /usr merge needs), and its identity and its bytes are both
// taken through that descriptor, so they are of one file even when the path is made to
// lead elsewhere meanwhile. A file that changes while it is read is not judged.
//
// Digests are kept between runs (DigestCache.h): a file is read again only when it
// changed. The digest of a file dated within the clock's last tick (or later) is not
// kept, since a write within that tick would not change its times.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "snapshot/Authenticity.h"
#include "sources/linux/packages/DigestCache.h"
#include "sources/linux/packages/PackageOwners.h"

namespace sys {

class CFileChecker {
public:
    // Opens a file for reading as open(2) does: a descriptor, or -1 with errno set.
    using Opener = int (*)(const char* path);
    static int OpenForReading(const char* path);

    // owners outlives the checker. Digests are kept in cacheDirectory; empty for
    // nowhere.
    CFileChecker(CPackageOwners& owners, std::string cacheDirectory, Opener opener = OpenForReading);

    // One verdict per path (as the system names the file), in order. The digests taken
    // are then kept for the next run.
    std::vector<Authenticity> Check(const std::vector<std::string>& paths);

    // How many files the last Check read whole.
    std::size_t FilesRead() const { return m_filesRead; }

private:
    Authenticity CheckOne(const std::string& path);
    // Gives the whole file to digester; false, with errno, when it could not be read.
    bool ReadInto(int file, CDigester& digester);

    CPackageOwners& m_owners;
    CDigestCache m_cache;
    Opener m_opener;
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_filesRead = 0;
};

}  // namespace sys
