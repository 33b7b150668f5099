// SPDX-License-Identifier: GPL-2.0-or-later
#include "sources/linux/packages/RpmDatabase.h"

#include <fcntl.h>
#include <rpm/header.h>
#include <rpm/rpmdb.h>
#include <rpm/rpmlib.h>
#include <rpm/rpmlog.h>
#include <rpm/rpmmacro.h>
#include <rpm/rpmtag.h>
#include <rpm/rpmts.h>

#include <mutex>

#include "sources/linux/packages/DpkgParsers.h"
#include "sources/linux/system/SharedLibrary.h"

namespace sys {

namespace {

// librpm is opened at the first question to an rpm database: most machines have none.
#define RPM_CALLS(X)                                                                                              \
    X(rpmlogSetMask)                                                                                              \
    X(rpmReadConfigFiles)                                                                                         \
    X(headerGetString)                                                                                            \
    X(rpmtsCreate) X(rpmtsFree) X(rpmtsSetVSFlags) X(rpmtsSetRootDir) X(rpmtsOpenDB) X(rpmPushMacro) X(rpmPopMacro) \
    X(rpmtsInitIterator) X(rpmdbNextIterator) X(rpmdbFreeIterator)
KESTROVE_LIBRARY_CALLS(RpmCalls, Rpm, KESTROVE_SONAME_RPM, RPM_CALLS)

// librpm's configuration is process-wide: read once, and kept to the end.
bool ConfigureOnce()
{
    static std::once_flag once;
    static bool configured = false;
    std::call_once(once, [] {
        if (Rpm() == nullptr) {
            return;
        }
        // librpm reports on standard error; a listing shows no such messages.
        Rpm()->rpmlogSetMask(RPMLOG_UPTO(RPMLOG_CRIT));
        configured = Rpm()->rpmReadConfigFiles(nullptr, nullptr) == 0;
    });
    return configured;
}

std::string Text(Header header, rpmTagVal tag)
{
    const char* value = Rpm()->headerGetString(header, tag);
    return value != nullptr ? value : "";
}

}  // namespace

CRpmDatabase::~CRpmDatabase()
{
    if (m_transactionSet != nullptr) {
        Rpm()->rpmtsFree(m_transactionSet);
    }
}

bool CRpmDatabase::Open(const std::string& root, const std::string& databasePath)
{
    if (m_transactionSet != nullptr || !ConfigureOnce()) {
        return false;
    }
    rpmts set = Rpm()->rpmtsCreate();
    if (set == nullptr) {
        return false;
    }
    // Installed headers are read, not verified: that is rpm --verify's work.
    Rpm()->rpmtsSetVSFlags(set, _RPMVSF_NOSIGNATURES | _RPMVSF_NODIGESTS);
    Rpm()->rpmtsSetRootDir(set, root.c_str());
    // The path is taken when the database opens; the macro is ours only for that.
    Rpm()->rpmPushMacro(nullptr, "_dbpath", nullptr, databasePath.c_str(), RMIL_CMDLINE);
    const int opened = Rpm()->rpmtsOpenDB(set, O_RDONLY);
    Rpm()->rpmPopMacro(nullptr, "_dbpath");
    if (opened != 0) {
        Rpm()->rpmtsFree(set);
        return false;
    }
    m_transactionSet = set;
    return true;
}

std::optional<PackageTexts> CRpmDatabase::Owner(const std::string& path) const
{
    if (m_transactionSet == nullptr) {
        return std::nullopt;
    }
    rpmdbMatchIterator match = Rpm()->rpmtsInitIterator(m_transactionSet, RPMDBI_INSTFILENAMES, path.c_str(), 0);
    if (match == nullptr) {
        return std::nullopt;
    }
    std::optional<PackageTexts> texts;
    if (Header header = Rpm()->rpmdbNextIterator(match); header != nullptr) {
        texts.emplace();
        texts->company = Text(header, RPMTAG_VENDOR);
        if (texts->company.empty()) {
            texts->company = MaintainerName(Text(header, RPMTAG_PACKAGER));
        }
        texts->description = Text(header, RPMTAG_SUMMARY);
    }
    Rpm()->rpmdbFreeIterator(match);
    return texts;
}

}  // namespace sys
