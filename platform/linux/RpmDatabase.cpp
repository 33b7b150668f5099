// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/linux/RpmDatabase.h"

#include <fcntl.h>
#include <rpm/header.h>
#include <rpm/rpmdb.h>
#include <rpm/rpmlib.h>
#include <rpm/rpmlog.h>
#include <rpm/rpmmacro.h>
#include <rpm/rpmtag.h>
#include <rpm/rpmts.h>

#include <mutex>

#include "platform/linux/DpkgParsers.h"

namespace sys {

namespace {

// librpm's configuration is process-wide: read once, and kept to the end.
bool ConfigureOnce()
{
    static std::once_flag once;
    static bool configured = false;
    std::call_once(once, [] {
        // librpm reports on standard error; a listing shows no such messages.
        rpmlogSetMask(RPMLOG_UPTO(RPMLOG_CRIT));
        configured = rpmReadConfigFiles(nullptr, nullptr) == 0;
    });
    return configured;
}

std::string Text(Header header, rpmTagVal tag)
{
    const char* value = headerGetString(header, tag);
    return value != nullptr ? value : "";
}

}  // namespace

CRpmDatabase::~CRpmDatabase()
{
    if (m_transactionSet != nullptr) {
        rpmtsFree(m_transactionSet);
    }
}

bool CRpmDatabase::Open(const std::string& root, const std::string& databasePath)
{
    if (m_transactionSet != nullptr || !ConfigureOnce()) {
        return false;
    }
    rpmts set = rpmtsCreate();
    if (set == nullptr) {
        return false;
    }
    // Installed headers are read, not verified: that is rpm --verify's work.
    rpmtsSetVSFlags(set, _RPMVSF_NOSIGNATURES | _RPMVSF_NODIGESTS);
    rpmtsSetRootDir(set, root.c_str());
    // The path is taken when the database opens; the macro is ours only for that.
    rpmPushMacro(nullptr, "_dbpath", nullptr, databasePath.c_str(), RMIL_CMDLINE);
    const int opened = rpmtsOpenDB(set, O_RDONLY);
    rpmPopMacro(nullptr, "_dbpath");
    if (opened != 0) {
        rpmtsFree(set);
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
    rpmdbMatchIterator match = rpmtsInitIterator(m_transactionSet, RPMDBI_INSTFILENAMES, path.c_str(), 0);
    if (match == nullptr) {
        return std::nullopt;
    }
    std::optional<PackageTexts> texts;
    if (Header header = rpmdbNextIterator(match); header != nullptr) {
        texts.emplace();
        texts->company = Text(header, RPMTAG_VENDOR);
        if (texts->company.empty()) {
            texts->company = MaintainerName(Text(header, RPMTAG_PACKAGER));
        }
        texts->description = Text(header, RPMTAG_SUMMARY);
    }
    rpmdbFreeIterator(match);
    return texts;
}

}  // namespace sys
