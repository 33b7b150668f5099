// SPDX-License-Identifier: GPL-2.0-or-later
#include "sources/linux/packages/RpmDatabase.h"

#include <fcntl.h>
#include <rpm/header.h>
#include <rpm/rpmcrypto.h>
#include <rpm/rpmdb.h>
#include <rpm/rpmfiles.h>
#include <rpm/rpmlib.h>
#include <rpm/rpmlog.h>
#include <rpm/rpmmacro.h>
#include <rpm/rpmtag.h>
#include <rpm/rpmts.h>

#include <cstdlib>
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
    X(rpmtsInitIterator) X(rpmdbNextIterator) X(rpmdbFreeIterator)                                                \
    X(rpmfilesNew) X(rpmfilesFree) X(rpmfilesFindFN) X(rpmfilesFDigest) X(rpmfilesFFlags)                          \
    X(rpmDigestInit) X(rpmDigestUpdate) X(rpmDigestFinal)
// Generates the table of librpm functions named in RPM_CALLS. ConfigureOnce treats a null Rpm() as
// librpm being absent.
KESTROVE_LIBRARY_CALLS(RpmCalls, Rpm, KESTROVE_SONAME_RPM, RPM_CALLS)

// librpm's configuration is process-wide: read once, and kept to the end.
bool ConfigureOnce()
{
    static std::once_flag once;
    static bool configured = false;
    // configured stays false when librpm is absent or its configuration cannot be read. Every Open
    // then fails, and the configuration is not retried.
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

// A missing tag gives an empty string, which lets Owner fall back from the vendor to the packager.
std::string Text(Header header, rpmTagVal tag)
{
    const char* value = Rpm()->headerGetString(header, tag);
    return value != nullptr ? value : "";
}

// Two lowercase digits per byte, high nibble first: bytes 0f a0 give "0fa0".
std::string Hex(const unsigned char* bytes, std::size_t size)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * size);
    for (std::size_t i = 0; i < size; ++i) {
        hex += kHex[bytes[i] >> 4];
        hex += kHex[bytes[i] & 15];
    }
    return hex;
}

// librpm's digests (in librpmio, which librpm brings and dlsym finds through it).
class CRpmDigester : public CDigester {
public:
    explicit CRpmDigester(DIGEST_CTX context) : m_context(context) {}
    ~CRpmDigester() override
    {
        // A context that HexDigest has not consumed is finalized with no output, only to release
        // it.
        if (m_context != nullptr) {
            Rpm()->rpmDigestFinal(m_context, nullptr, nullptr, 0);
        }
    }
    CRpmDigester(const CRpmDigester&) = delete;
    CRpmDigester& operator=(const CRpmDigester&) = delete;

    void Update(const void* data, std::size_t size) override { Rpm()->rpmDigestUpdate(m_context, data, size); }

    std::string HexDigest() override
    {
        void* digest = nullptr;
        std::size_t size = 0;
        Rpm()->rpmDigestFinal(m_context, &digest, &size, 0);
        // The context is consumed by the final call, so it is cleared and the destructor does not
        // finalize it again. HexDigest ends this digester.
        m_context = nullptr;
        std::string hex = digest != nullptr ? Hex(static_cast<const unsigned char*>(digest), size) : std::string();
        std::free(digest);
        return hex;
    }

private:
    DIGEST_CTX m_context;
};

}  // namespace

CRpmDatabase::~CRpmDatabase()
{
    if (m_transactionSet != nullptr) {
        Rpm()->rpmtsFree(m_transactionSet);
    }
}

bool CRpmDatabase::Open(const std::string& root, const std::string& databasePath)
{
    // Refuses a second Open on the same object. It also fails when librpm is missing or
    // unconfigured.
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
    // On failure the set is freed and m_transactionSet stays null, so every later question answers
    // nothing.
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
    // Looks the path up in the index of installed file names. Only the first matching header is
    // used when several packages list the file.
    rpmdbMatchIterator match = Rpm()->rpmtsInitIterator(m_transactionSet, RPMDBI_INSTFILENAMES, path.c_str(), 0);
    if (match == nullptr) {
        return std::nullopt;
    }
    std::optional<PackageTexts> texts;
    if (Header header = Rpm()->rpmdbNextIterator(match); header != nullptr) {
        texts.emplace();
        texts->company = Text(header, RPMTAG_VENDOR);
        if (texts->company.empty()) {
            // The packager is used only when the vendor tag is missing or empty.
            texts->company = MaintainerName(Text(header, RPMTAG_PACKAGER));
        }
        texts->description = Text(header, RPMTAG_SUMMARY);
    }
    Rpm()->rpmdbFreeIterator(match);
    return texts;
}

std::optional<PackageRecord> CRpmDatabase::Recorded(const std::string& path) const
{
    if (m_transactionSet == nullptr) {
        return std::nullopt;
    }
    rpmdbMatchIterator match = Rpm()->rpmtsInitIterator(m_transactionSet, RPMDBI_INSTFILENAMES, path.c_str(), 0);
    if (match == nullptr) {
        return std::nullopt;
    }
    std::optional<PackageRecord> record;
    if (Header header = Rpm()->rpmdbNextIterator(match); header != nullptr) {
        record.emplace();
        record->package = Text(header, RPMTAG_NAME);
        // The package's file list, searched for path. index is -1 when the list could not be built
        // or does not hold path.
        rpmfiles files = Rpm()->rpmfilesNew(nullptr, header, RPMTAG_BASENAMES, RPMFI_FLAGS_QUERY);
        const int index = files != nullptr ? Rpm()->rpmfilesFindFN(files, path.c_str()) : -1;
        int algorithm = 0;
        std::size_t size = 0;
        const unsigned char* digest =
            index >= 0 ? Rpm()->rpmfilesFDigest(files, index, &algorithm, &size) : nullptr;
        // Three outcomes: no usable file list, a missing, empty or %ghost digest, or the digest
        // with rpm's algorithm number. A %ghost file reports no digest even when one is present.
        if (files == nullptr || index < 0) {
            record->failure = "the files of package " + record->package + " could not be read";
        } else if (digest == nullptr || size == 0 || (Rpm()->rpmfilesFFlags(files, index) & RPMFILE_GHOST) != 0) {
            record->failure = "package " + record->package + " records no digest for it";
        } else {
            record->algorithm = static_cast<std::uint32_t>(algorithm);
            record->digest = Hex(digest, size);
        }
        // The digest is read out of files, so it is turned into hex before files is freed.
        if (files != nullptr) {
            Rpm()->rpmfilesFree(files);
        }
    }
    Rpm()->rpmdbFreeIterator(match);
    return record;
}

std::unique_ptr<CDigester> CRpmDatabase::Digester(std::uint32_t algorithm) const
{
    // An open set also guarantees that Rpm() is loaded. An algorithm that librpm does not know
    // gives a null context and so a null digester.
    if (m_transactionSet == nullptr) {
        return nullptr;
    }
    DIGEST_CTX context = Rpm()->rpmDigestInit(static_cast<int>(algorithm), RPMDIGEST_NONE);
    return context != nullptr ? std::make_unique<CRpmDigester>(context) : nullptr;
}

}  // namespace sys
