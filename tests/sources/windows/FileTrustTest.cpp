// SPDX-License-Identifier: GPL-2.0-or-later
// Whether a file is genuine, through the fake trust calls: WinVerifyTrust's recorded
// answers mapped to the verdicts, the catalog lookup on the systems that have the
// second catalog calls, that lack them, and Wine's, and every file, context and
// catalog given back.
#include "sources/windows/FileTrust.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "platform/fake/FakeSystem.h"
#include "sources/windows/WindowsSource.h"

// Failures show the verdict in words.
static void PrintTo(const Authenticity& verdict, std::ostream* out)
{
    // Each wide character is cast to char. That keeps the ASCII text of verdicts readable, and it
    // is used only to print failures.
    const auto narrow = [](const std::wstring& text) { return std::string(text.begin(), text.end()); };
    *out << "{state " << static_cast<int>(verdict.state) << ", source " << static_cast<int>(verdict.source) << ", by \""
         << narrow(verdict.by) << "\", reason \"" << narrow(verdict.reason) << "\"}";
}

namespace {

using State = AuthenticityState;
using Source = AuthenticitySource;

// A full path with a drive letter, so the checks reach the fake's file record instead of stopping
// at "no full path".
const std::wstring kProgram = L"C:\\Program Files\\Contoso\\Shield\\shieldsvc.exe";
// Lies in the catalog folder under system32; it is used both as a catalog that holds files and as
// the path whose signer vouches for them.
const std::wstring kCatalog =
    L"C:\\Windows\\system32\\CatRoot\\{F750E6C3-38EE-11D1-85E5-00C04FC295EE}\\Microsoft-Windows-Client-Desktop.cat";

// Used only to label a failing comparison with the path that produced it.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// Writes two digits per byte, high half first: for example {0x0A, 0xFF} gives "0AFF". The member
// tag of a catalog lookup must equal this text of the file's hash.
std::wstring UpperHex(const std::vector<BYTE>& bytes)
{
    static const wchar_t digits[] = L"0123456789ABCDEF";
    std::wstring text;
    for (const BYTE byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}

// Searches the fake's log of call names, so a test can tell which path through the trust code was
// taken.
bool Called(const sys::CFakeTrust& trust, const std::string& name)
{
    return std::find(trust.Calls().begin(), trust.Calls().end(), name) != trust.Calls().end();
}

// Any logged call whose name begins with "CryptCAT" means that a catalog search was started.
bool AnyCatalogCall(const sys::CFakeTrust& trust)
{
    return std::any_of(trust.Calls().begin(), trust.Calls().end(),
                       [](const std::string& call) { return call.starts_with("CryptCAT"); });
}

// The fake system is installed for the whole test through m_scope. Because members are constructed
// in declaration order, m_system exists before m_scope installs it and before m_trust binds to its
// trust part.
class FileTrustTest : public testing::Test {
protected:
    void TearDown() override
    {
        // Every file, administrator, catalog and state is given back, whatever the verdict.
        EXPECT_EQ(m_trust.OpenFiles(), 0);
        // Leaks are counted by the fixture's fake only; tests that install their own fake must
        // check their own counts.
        EXPECT_EQ(m_trust.OpenAdmins(), 0);
        EXPECT_EQ(m_trust.OpenCatalogInfos(), 0);
        EXPECT_EQ(m_trust.OpenStates(), 0);
    }

    // Every WinVerifyTrust call asks for Authenticode's policy with no window, no
    // revocation check and nothing from the network.
    void ExpectQuietOfflineCalls() const
    {
        // Asserted first, so the loop cannot pass by checking no calls at all.
        ASSERT_FALSE(m_trust.VerifyCalls().empty());
        for (const auto& call : m_trust.VerifyCalls()) {
            EXPECT_TRUE(call.genericVerifyV2);
            EXPECT_TRUE(call.sizeRight);
            EXPECT_EQ(call.uiChoice, static_cast<DWORD>(WTD_UI_NONE));
            EXPECT_EQ(call.revocationChecks, static_cast<DWORD>(WTD_REVOKE_NONE));
            // Both flags must be set; one alone would still leave either URL fetching or the
            // revocation check in effect.
            EXPECT_NE(call.provFlags & WTD_CACHE_ONLY_URL_RETRIEVAL, 0u);
            EXPECT_NE(call.provFlags & WTD_REVOCATION_CHECK_NONE, 0u);
            // The code opens the file itself and passes the handle, so the file is read through
            // the handle the code opened.
            EXPECT_TRUE(call.fileHandleGiven);
        }
    }

    sys::CFakeSystem m_system;
    sys::CScopedSystem m_scope{m_system};
    sys::CFakeTrust& m_trust = m_system.Trust();
};

// asked is the lookup that produced status, either the file's own signature or a catalog; the last
// three fields are the verdict expected from it.
struct VerdictCase {
    LONG status;
    Source asked;
    State state;
    Source source;
    const wchar_t* reason;
};

// VerdictOfTrust is a pure mapping from answer to verdict, so it needs no fake system and no
// fixture.
TEST(VerdictOfTrust, EveryRecordedAnswerReadsAsItsVerdict)
{
    // The source follows the asked lookup only for a tampered file or an untrusted signer, and is
    // None for an unsigned file or one that could not be checked. In the last two rows, unknown
    // codes show the fallback text: TRUST_E_FAIL is printed as eight hex digits, while 1234 is
    // printed in decimal.
    const VerdictCase cases[] = {
        {static_cast<LONG>(ERROR_SUCCESS), Source::Authenticode, State::Verified, Source::Authenticode, L""},
        {static_cast<LONG>(ERROR_SUCCESS), Source::Catalog, State::Verified, Source::Catalog, L""},
        {TRUST_E_NOSIGNATURE, Source::Authenticode, State::Unverified, Source::None, L"unsigned"},
        {TRUST_E_SUBJECT_FORM_UNKNOWN, Source::Authenticode, State::Unverified, Source::None, L"unsigned"},
        {TRUST_E_BAD_DIGEST, Source::Authenticode, State::Tampered, Source::Authenticode,
         L"signature does not match the file"},
        {CRYPT_E_HASH_VALUE, Source::Catalog, State::Tampered, Source::Catalog, L"signature does not match the file"},
        {NTE_BAD_SIGNATURE, Source::Authenticode, State::Tampered, Source::Authenticode,
         L"signature does not match the file"},
        {CERT_E_UNTRUSTEDROOT, Source::Authenticode, State::Unverified, Source::Authenticode, L"signer not trusted"},
        {CERT_E_CHAINING, Source::Authenticode, State::Unverified, Source::Authenticode, L"signer not trusted"},
        {TRUST_E_EXPLICIT_DISTRUST, Source::Catalog, State::Unverified, Source::Catalog, L"signer not trusted"},
        {CERT_E_EXPIRED, Source::Authenticode, State::Unverified, Source::Authenticode, L"signer not trusted"},
        {CERT_E_REVOKED, Source::Authenticode, State::Unverified, Source::Authenticode, L"signer not trusted"},
        {TRUST_E_SUBJECT_NOT_TRUSTED, Source::Authenticode, State::Unverified, Source::Authenticode,
         L"signer not trusted"},
        {CRYPT_E_SECURITY_SETTINGS, Source::Authenticode, State::Unverified, Source::Authenticode,
         L"signer not trusted"},
        {CRYPT_E_FILE_ERROR, Source::Authenticode, State::Unknown, Source::None, L"could not be checked: read error"},
        {static_cast<LONG>(0x80070005u), Source::Authenticode, State::Unknown, Source::None,
         L"could not be checked: access denied"},
        {static_cast<LONG>(0x80070020u), Source::Authenticode, State::Unknown, Source::None,
         L"could not be checked: file in use"},
        // Wine answers a file it cannot find with the plain error code.
        {static_cast<LONG>(ERROR_FILE_NOT_FOUND), Source::Authenticode, State::Unknown, Source::None,
         L"could not be checked: file not found"},
        {TRUST_E_PROVIDER_UNKNOWN, Source::Authenticode, State::Unknown, Source::None,
         L"could not be checked: not supported"},
        {TRUST_E_FAIL, Source::Authenticode, State::Unknown, Source::None, L"could not be checked: error 0x800B010B"},
        {1234, Source::Authenticode, State::Unknown, Source::None, L"could not be checked: error 1234"},
    };
    for (const VerdictCase& c : cases) {
        // The status is traced as an unsigned value, so a failing row names its answer.
        SCOPED_TRACE(static_cast<unsigned long>(static_cast<DWORD>(c.status)));
        const Authenticity verdict = VerdictOfTrust(c.status, c.asked);
        EXPECT_EQ(verdict.state, c.state);
        EXPECT_EQ(verdict.source, c.source);
        EXPECT_EQ(verdict.reason, c.reason);
        // A bare answer carries no signer, so by stays empty for every row.
        EXPECT_EQ(verdict.by, L"");
    }
}

// Windows answers CERT_E_UNTRUSTEDROOT for the test fixture's self-signed signer,
// where Wine verifies it: the verdict for that answer is tested here, from the
// recorded answers, with a signer whose chain Windows would not trust. Nobody
// vouches for the file, so nobody is named.
TEST_F(FileTrustTest, SignerNotTrustedFromRecordedAnswersSinceWineTrustsASelfSignedRoot)
{
    const LONG answers[] = {CERT_E_UNTRUSTEDROOT, CERT_E_CHAINING, TRUST_E_EXPLICIT_DISTRUST};
    for (const LONG answer : answers) {
        SCOPED_TRACE(static_cast<unsigned long>(static_cast<DWORD>(answer)));
        // The low 12 bits differ for these three answers, which gives each one its own file name
        // and record.
        const std::wstring path = L"C:\\Tools\\signed-" + std::to_wstring(answer & 0xFFF) + L".exe";
        // A signer name is recorded, but it must not be reported, because the chain is not
        // trusted.
        m_trust.AddFile(path, {answer, {}, {}, L"Kestrove Test Signer"});
        const Authenticity verdict = CheckFileTrust(path);
        EXPECT_EQ(verdict.state, State::Unverified);
        EXPECT_EQ(verdict.source, Source::Authenticode);
        EXPECT_EQ(verdict.reason, L"signer not trusted");
        EXPECT_EQ(verdict.by, L"");
    }
    // With an untrusted signer, the signer is never even asked for.
    EXPECT_TRUE(m_trust.SignerQueries().empty());
    // A signature of its own that fails is the verdict: no catalog can overrule it.
    EXPECT_FALSE(AnyCatalogCall(m_trust));
    ExpectQuietOfflineCalls();
}

TEST_F(FileTrustTest, OwnSignatureIsVerifiedOfflineWithoutWindowAndNamesItsSigner)
{
    m_trust.AddFile(kProgram, {static_cast<LONG>(ERROR_SUCCESS), {}, {}, L"Contoso Ltd"});
    const Authenticity verdict = CheckFileTrust(kProgram);
    // Only a verified own signature names its signer, taken from the signer query checked below.
    EXPECT_EQ(verdict, (Authenticity{State::Verified, Source::Authenticode, L"Contoso Ltd", L""}));

    ExpectQuietOfflineCalls();
    // Exactly one verify call, made on the file itself, so no catalog lookup followed the success.
    ASSERT_EQ(m_trust.VerifyCalls().size(), 1u);
    EXPECT_EQ(m_trust.VerifyCalls()[0].unionChoice, static_cast<DWORD>(WTD_CHOICE_FILE));
    EXPECT_EQ(m_trust.VerifyCalls()[0].filePath, kProgram);
    EXPECT_EQ(m_trust.OpenedAccess(), static_cast<DWORD>(GENERIC_READ));
    EXPECT_EQ(m_trust.OpenedDisposition(), static_cast<DWORD>(OPEN_EXISTING));
    // A running program's file is open already, and not for sharing nothing.
    EXPECT_EQ(m_trust.OpenedShareMode() & (FILE_SHARE_READ | FILE_SHARE_WRITE),
              static_cast<DWORD>(FILE_SHARE_READ | FILE_SHARE_WRITE));
    // The signer is queried once, on the file that was verified.
    EXPECT_EQ(m_trust.SignerQueries(), std::vector<std::wstring>{kProgram});
    EXPECT_FALSE(AnyCatalogCall(m_trust));
}

TEST_F(FileTrustTest, ChangedFileWithItsOwnSignatureIsTamperedEvenIfACatalogHoldsIt)
{
    // The catalog holds both hashes of the file, so a catalog search would find it; the test
    // proves the catalog search never happens.
    m_trust.AddFile(kProgram, {TRUST_E_BAD_DIGEST, {}, {}, L"Contoso Ltd"});
    m_trust.AddCatalog(kCatalog, {{m_trust.HashOf(kProgram, true), m_trust.HashOf(kProgram, false)},
                                  static_cast<LONG>(ERROR_SUCCESS), L"Microsoft Windows"});
    EXPECT_EQ(CheckFileTrust(kProgram),
              (Authenticity{State::Tampered, Source::Authenticode, L"", L"signature does not match the file"}));
    EXPECT_FALSE(AnyCatalogCall(m_trust));
    // A tampered verdict names nobody, so no signer is queried.
    EXPECT_TRUE(m_trust.SignerQueries().empty());
}

TEST_F(FileTrustTest, FileWithoutSignatureIsVerifiedAsTheMemberOfItsSha256Catalog)
{
    const std::wstring library = L"C:\\Windows\\System32\\kernel32.dll";
    // The file answers "no signature", which sends the check on to the catalogs.
    m_trust.AddFile(library, {TRUST_E_NOSIGNATURE, {}, {}, L""});
    const std::vector<BYTE> hash = m_trust.HashOf(library, true);
    // Added first with a hash that is not the library's, so the search must skip a catalog before
    // reaching the one that holds the file.
    m_trust.AddCatalog(L"C:\\Windows\\system32\\CatRoot\\{F750E6C3-38EE-11D1-85E5-00C04FC295EE}\\other.cat",
                       {{std::vector<BYTE>(32, 0x11)}, static_cast<LONG>(ERROR_SUCCESS), L"Somebody Else"});
    m_trust.AddCatalog(kCatalog, {{hash}, static_cast<LONG>(ERROR_SUCCESS), L"Microsoft Windows"});

    EXPECT_EQ(CheckFileTrust(library), (Authenticity{State::Verified, Source::Catalog, L"Microsoft Windows", L""}));

    ExpectQuietOfflineCalls();
    // The second verify call checks the catalog member, and its tag and hash must be those of the
    // library's SHA-256 hash.
    ASSERT_EQ(m_trust.VerifyCalls().size(), 2u);
    const auto& member = m_trust.VerifyCalls()[1];
    EXPECT_EQ(member.unionChoice, static_cast<DWORD>(WTD_CHOICE_CATALOG));
    EXPECT_EQ(member.catalogPath, kCatalog);
    EXPECT_EQ(member.memberTag, UpperHex(hash));
    EXPECT_EQ(member.memberHash, hash);
    EXPECT_EQ(member.filePath, library);
    // The catalog administrator context is passed in, so the member check uses the context that
    // found the catalog.
    EXPECT_TRUE(member.adminGiven);
    // The catalog's signer vouches, not the file's (it has none).
    EXPECT_EQ(m_trust.SignerQueries(), std::vector<std::wstring>{kCatalog});
    // Found among the SHA-256 catalogs: the SHA-1 ones are not searched.
    EXPECT_FALSE(Called(m_trust, "CryptCATAdminAcquireContext"));
}

// what names the system being imitated; calls picks which catalog calls the fake offers.
struct CatalogCallsCase {
    const char* what;
    sys::CFakeTrust::CatalogCalls calls;
};

TEST_F(FileTrustTest, Sha1CatalogsAreSearchedWhereTheSecondCallsAreMissingOrStubsAsInWine)
{
    const CatalogCallsCase cases[] = {
        {"Windows 8 on, a catalog of SHA-1 hashes only", sys::CFakeTrust::CatalogCalls::Both},
        {"Windows 7: no second calls", sys::CFakeTrust::CatalogCalls::FirstOnly},
        {"Wine 8: AcquireContext2 a stub, CalcHashFromFileHandle2 missing, the size question answered with success",
         sys::CFakeTrust::CatalogCalls::WineStubs},
    };
    for (const CatalogCallsCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case installs its own fake for one loop pass, so the call log and the open counts
        // start empty. The fixture's TearDown does not see this fake, hence the explicit counts at
        // the end of the loop.
        sys::CFakeSystem system;
        const sys::CScopedSystem scope(system);
        sys::CFakeTrust& trust = system.Trust();
        trust.SetCatalogCalls(c.calls);
        const std::wstring driver = L"C:\\Windows\\System32\\drivers\\filter.sys";
        trust.AddFile(driver, {TRUST_E_SUBJECT_FORM_UNKNOWN, {}, {}, L""});
        // Only the SHA-1 hash is in the catalog, so it is found only if the SHA-1 search runs.
        trust.AddCatalog(kCatalog, {{trust.HashOf(driver, false)}, static_cast<LONG>(ERROR_SUCCESS),
                                    L"Microsoft Windows Hardware Compatibility Publisher"});

        EXPECT_EQ(CheckFileTrust(driver), (Authenticity{State::Verified, Source::Catalog,
                                                        L"Microsoft Windows Hardware Compatibility Publisher", L""}));
        ASSERT_EQ(trust.VerifyCalls().size(), 2u);
        // A 20-byte member hash shows that the match came from the SHA-1 search.
        EXPECT_EQ(trust.VerifyCalls()[1].memberHash.size(), 20u);
        EXPECT_EQ(trust.VerifyCalls()[1].memberTag, UpperHex(trust.HashOf(driver, false)));
        // The first-generation hashing call is used in every case, including where the
        // second-generation calls exist but the file is only in a SHA-1 catalog.
        EXPECT_TRUE(Called(trust, "CryptCATAdminCalcHashFromFileHandle"));
        EXPECT_EQ(trust.OpenFiles(), 0);
        EXPECT_EQ(trust.OpenAdmins(), 0);
        EXPECT_EQ(trust.OpenCatalogInfos(), 0);
    }
}

TEST_F(FileTrustTest, FileInNoCatalogWithoutSignatureIsUnsigned)
{
    m_trust.AddFile(kProgram, {TRUST_E_NOSIGNATURE, {}, {}, L""});
    // Neither hash belongs to the program, so both searches run and find nothing.
    m_trust.AddCatalog(kCatalog, {{std::vector<BYTE>(32, 0x22), std::vector<BYTE>(20, 0x22)},
                                  static_cast<LONG>(ERROR_SUCCESS), L"Microsoft Windows"});
    EXPECT_EQ(CheckFileTrust(kProgram), (Authenticity{State::Unverified, Source::None, L"", L"unsigned"}));
    // Both kinds of catalog were searched.
    EXPECT_TRUE(Called(m_trust, "CryptCATAdminAcquireContext2"));
    EXPECT_TRUE(Called(m_trust, "CryptCATAdminAcquireContext"));
    // No signer is named for an unsigned file.
    EXPECT_TRUE(m_trust.SignerQueries().empty());
}

TEST_F(FileTrustTest, MemberOfACatalogWhoseSignerIsNotTrustedIsNotVerified)
{
    m_trust.AddFile(kProgram, {TRUST_E_NOSIGNATURE, {}, {}, L""});
    // The file is a catalog member, but the catalog's own verification answers that its signer is
    // not trusted.
    m_trust.AddCatalog(kCatalog, {{m_trust.HashOf(kProgram, true)}, CERT_E_UNTRUSTEDROOT, L"Self Made"});
    EXPECT_EQ(CheckFileTrust(kProgram),
              (Authenticity{State::Unverified, Source::Catalog, L"", L"signer not trusted"}));
    // An untrusted catalog signer is not asked for a name.
    EXPECT_TRUE(m_trust.SignerQueries().empty());
}

// opened tells whether CreateFileW must be the one call made. It is false for paths refused before
// any file access.
struct OpenCase {
    const char* what;
    std::wstring path;
    DWORD openError;  // ERROR_SUCCESS: the file is not there at all
    const wchar_t* reason;
    bool opened;
};

TEST_F(FileTrustTest, FileThatCannotBeOpenedIsNotCheckedAndSaysWhy)
{
    const OpenCase cases[] = {
        {"gone", L"C:\\Temp\\gone.exe", ERROR_SUCCESS, L"could not be checked: file not found", true},
        {"denied", L"C:\\Windows\\System32\\secret.exe", ERROR_ACCESS_DENIED, L"could not be checked: access denied",
         true},
        {"locked", L"\\\\server\\share\\locked.exe", ERROR_SHARING_VIOLATION, L"could not be checked: file in use",
         true},
        // Toolhelp's bare name, or a relative path, would find a file of the current
        // folder that merely shares the name.
        {"bare name", L"svchost.exe", ERROR_SUCCESS, L"could not be checked: no full path", false},
        {"relative", L"Windows\\explorer.exe", ERROR_SUCCESS, L"could not be checked: no full path", false},
        {"drive-relative", L"C:explorer.exe", ERROR_SUCCESS, L"could not be checked: no full path", false},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A record that would verify is added first, then a record with an open error for the same
        // path. The expected verdict shows that the open error decides and the signer is never
        // read.
        if (c.openError != ERROR_SUCCESS) {
            m_trust.AddFile(c.path, {static_cast<LONG>(ERROR_SUCCESS), {}, {}, L"Should Not Be Read"});
            sys::CFakeTrust::File file;
            file.openError = c.openError;
            m_trust.AddFile(c.path, file);
        }
        // Only the calls made for this path are compared, since the fixture's log accumulates
        // across the loop.
        const std::size_t callsBefore = m_trust.Calls().size();
        EXPECT_EQ(CheckFileTrust(c.path), (Authenticity{State::Unknown, Source::None, L"", c.reason}));
        const std::vector<std::string> calls(m_trust.Calls().begin() + static_cast<std::ptrdiff_t>(callsBefore),
                                             m_trust.Calls().end());
        // A file that is not found, denied or locked ends after the open attempt. A path without a
        // full drive or share root makes no call at all.
        EXPECT_EQ(calls, c.opened ? std::vector<std::string>{"CreateFileW"} : std::vector<std::string>{});
    }
}

TEST_F(FileTrustTest, CatalogsThatCannotBeSearchedLeaveTheFileUncheckedNotUnsigned)
{
    m_trust.AddFile(kProgram, {TRUST_E_NOSIGNATURE, {}, {}, L""});
    m_trust.FailCatalogAdmin(1722);  // RPC_S_SERVER_UNAVAILABLE: the cryptographic service is not running
    // A failed catalog search gives Unknown with the error code, not "unsigned", because the
    // catalogs were never actually searched.
    EXPECT_EQ(CheckFileTrust(kProgram),
              (Authenticity{State::Unknown, Source::None, L"", L"could not be checked: error 1722"}));
}

TEST(FileTrustWithoutTheCalls, ASystemWithoutThemChecksNothing)
{
    // A plain system offers no trust calls, so every check is "not supported".
    sys::CSystem bare;
    const sys::CScopedSystem scope(bare);
    EXPECT_EQ(CheckFileTrust(kProgram),
              (Authenticity{State::Unknown, Source::None, L"", L"could not be checked: not supported"}));
}

TEST_F(FileTrustTest, OneVerdictPerPathInOrderAndEachFileCheckedOnce)
{
    // windir lets the \SystemRoot form of csrss's path resolve to the same file as the plain path.
    m_system.Core().SetEnvironmentVariable(L"windir", L"C:\\Windows");
    const std::wstring smss = L"C:\\Windows\\System32\\smss.exe";
    const std::wstring csrss = L"C:\\Windows\\System32\\csrss.exe";
    m_trust.AddFile(kProgram, {static_cast<LONG>(ERROR_SUCCESS), {}, {}, L"Contoso Ltd"});
    m_trust.AddFile(L"C:\\Tools\\bad.exe", {TRUST_E_BAD_DIGEST, {}, {}, L""});
    m_trust.AddFile(smss, {static_cast<LONG>(ERROR_SUCCESS), {}, {}, L"Microsoft Windows"});
    m_trust.AddFile(csrss, {static_cast<LONG>(ERROR_SUCCESS), {}, {}, L"Microsoft Windows Publisher"});

    CWindowsSource source;
    const std::vector<std::wstring> paths = {
        kProgram, L"C:\\Tools\\bad.exe", kProgram,
        // The kernel's names for the system's first processes.
        L"\\??\\C:\\Windows\\System32\\smss.exe", L"\\SystemRoot\\System32\\csrss.exe",
        // Toolhelp's name for a process it could not open.
        L"lsass.exe"};
    // One verdict per path, in the given order; the repeated program path gets the same verdict
    // again.
    const std::vector<Authenticity> verdicts = source.CheckFiles(paths);
    const std::vector<Authenticity> expected = {
        {State::Verified, Source::Authenticode, L"Contoso Ltd", L""},
        {State::Tampered, Source::Authenticode, L"", L"signature does not match the file"},
        {State::Verified, Source::Authenticode, L"Contoso Ltd", L""},
        {State::Verified, Source::Authenticode, L"Microsoft Windows", L""},
        {State::Verified, Source::Authenticode, L"Microsoft Windows Publisher", L""},
        {State::Unknown, Source::None, L"", L"could not be checked: no full path"},
    };
    ASSERT_EQ(verdicts.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(verdicts[i], expected[i]) << Narrow(paths[i]);
    }
    // Four opens: the program once despite appearing twice, the bad file, smss and csrss; the bare
    // lsass.exe opens nothing.
    EXPECT_EQ(std::count(m_trust.Calls().begin(), m_trust.Calls().end(), "CreateFileW"), 4);
    // An empty list gives an empty result without any call.
    EXPECT_TRUE(source.CheckFiles({}).empty());
}

}  // namespace
