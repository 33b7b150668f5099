// SPDX-License-Identifier: GPL-2.0-or-later
#include "sources/windows/FileTrust.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "platform/System.h"

namespace {

constexpr wchar_t kUnsigned[] = L"unsigned";
constexpr wchar_t kTampered[] = L"signature does not match the file";
constexpr wchar_t kNotTrusted[] = L"signer not trusted";
// NotChecked joins this prefix with the words of FailureWords.
constexpr wchar_t kNotChecked[] = L"could not be checked: ";

// A hash longer than SHA-512's is no hash the administrator makes.
constexpr DWORD kLongestHash = 64;

// A linear search over a short list of codes.
bool IsOneOf(LONG status, std::initializer_list<LONG> codes)
{
    return std::find(codes.begin(), codes.end(), status) != codes.end();
}

// Both codes mean no embedded signature, which sends CheckFileTrust on to the catalogs.
bool IsNoSignature(LONG status) { return IsOneOf(status, {TRUST_E_NOSIGNATURE, TRUST_E_SUBJECT_FORM_UNKNOWN}); }

// Unknown state with no source; the reason is the prefix followed by why.
Authenticity NotChecked(const std::wstring& why)
{
    return {AuthenticityState::Unknown, AuthenticitySource::None, {}, kNotChecked + why};
}

// Fixed width, upper case, zero padded, and bits beyond the width are dropped: Hexadecimal(0x1A,
// 2) is "1A" and Hexadecimal(5, 8) is "00000005".
std::wstring Hexadecimal(DWORD value, int digits)
{
    static const wchar_t kDigits[] = L"0123456789ABCDEF";
    std::wstring text(static_cast<std::size_t>(digits), L'0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4) {
        text[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
    }
    return text;
}

// A member of a catalog is tagged with its hash in upper-case hexadecimal.
std::wstring MemberTag(const std::vector<BYTE>& hash)
{
    // Two digits per byte: the bytes 0x0A, 0xFF give "0AFF".
    std::wstring tag;
    for (const BYTE byte : hash) {
        tag += Hexadecimal(byte, 2);
    }
    return tag;
}

// A full path: a drive and its root, or a UNC or device path.
bool IsFullPath(const std::wstring& path)
{
    // "C:\x" and "c:/x" pass, while the drive-relative "C:x" and the rooted "\x" do not.
    const auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
    if (path.size() >= 3 && ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) &&
        path[1] == L':' && separator(path[2])) {
        return true;
    }
    // Two leading separators cover UNC forms such as "\\server\share" and device forms starting
    // with "\\?\".
    return path.size() >= 3 && separator(path[0]) && separator(path[1]);
}

class CFile {
public:
    // Takes ownership of the handle; both null and INVALID_HANDLE_VALUE, the value CreateFileW
    // gives on failure, count as no handle.
    explicit CFile(HANDLE handle) : m_handle(handle) {}
    ~CFile()
    {
        if (Valid()) {
            sys::CloseHandle(m_handle);
        }
    }
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    bool Valid() const { return m_handle != nullptr && m_handle != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return m_handle; }

private:
    HANDLE m_handle;
};

// Owns a catalog administrator context that an acquire call fills through Out; released once, when
// the owner goes.
class CCatalogAdmin {
public:
    CCatalogAdmin() = default;
    ~CCatalogAdmin()
    {
        if (m_admin != nullptr) {
            sys::CryptCATAdminReleaseContext(m_admin, 0);
        }
    }
    CCatalogAdmin(const CCatalogAdmin&) = delete;
    CCatalogAdmin& operator=(const CCatalogAdmin&) = delete;

    HCATADMIN Get() const { return m_admin; }
    HCATADMIN* Out() { return &m_admin; }

private:
    HCATADMIN m_admin = nullptr;
};

// A catalog found for a hash, given back to the administrator that found it.
class CCatalogInfo {
public:
    // Holds the administrator without owning it, so that administrator must outlive this object;
    // in CheckInCatalog the caller's CCatalogAdmin does.
    CCatalogInfo(HCATADMIN admin, HCATINFO info) : m_admin(admin), m_info(info) {}
    ~CCatalogInfo()
    {
        if (m_info != nullptr) {
            sys::CryptCATAdminReleaseCatalogContext(m_admin, m_info, 0);
        }
    }
    CCatalogInfo(const CCatalogInfo&) = delete;
    CCatalogInfo& operator=(const CCatalogInfo&) = delete;

private:
    HCATADMIN m_admin;
    HCATINFO m_info;
};

// No window (nothing is shown anyway), no revocation check, and nothing fetched:
// a listing must not wait on the network.
WINTRUST_DATA TrustData()
{
    // Zero-initialized, so every member not set here, the union included, starts out null.
    WINTRUST_DATA data{};
    data.cbStruct = sizeof(data);
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    // Ignoring state means no state data is kept between calls, so nothing has to be closed after
    // Verify.
    data.dwStateAction = WTD_STATEACTION_IGNORE;
    data.dwProvFlags = WTD_REVOCATION_CHECK_NONE | WTD_CACHE_ONLY_URL_RETRIEVAL;
    return data;
}

LONG Verify(WINTRUST_DATA& data)
{
    // A local copy, because WinVerifyTrust takes a non-const GUID pointer; INVALID_HANDLE_VALUE as
    // the window means no interactive window.
    GUID action = sys::kGenericVerifyV2;
    return sys::WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
}

// The two calls of a hash: the first learns its size (Windows fails it with
// ERROR_INSUFFICIENT_BUFFER, Wine answers it with success), the second fills it.
template <class Calculate>
bool HashOf(Calculate calculate, std::vector<BYTE>& hash)
{
    DWORD size = 0;
    // Success or ERROR_INSUFFICIENT_BUFFER both go on to the size check; any other failure returns
    // with the system's last error left as it was.
    if (!calculate(&size, nullptr) && sys::GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
        return false;
    }
    // Sizes outside 1..64 are rejected with ERROR_INVALID_PARAMETER so callers reading
    // GetLastError get a code; 20 bytes (SHA-1) and 32 (SHA-256) pass.
    if (size == 0 || size > kLongestHash) {
        sys::SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    hash.assign(size, 0);
    if (!calculate(&size, hash.data())) {
        return false;
    }
    // The second call may report a smaller size, which resize trims to; a size larger than the
    // buffer is rejected.
    if (size == 0 || size > hash.size()) {
        sys::SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    hash.resize(size);
    return true;
}

struct CatalogCheck {
    enum class Outcome { NotFound, Checked, Failed };
    Outcome outcome = Outcome::NotFound;
    LONG status = 0;       // Checked: WinVerifyTrust's answer for the member
    std::wstring catalog;  // Checked: the catalog's path
    DWORD error = 0;       // Failed: the system's error
};

CatalogCheck Failed(DWORD error)
{
    CatalogCheck check;
    check.outcome = CatalogCheck::Outcome::Failed;
    check.error = error;
    return check;
}

// The file checked as the member of the first catalog that holds its hash.
CatalogCheck CheckInCatalog(HCATADMIN admin, const std::wstring& path, HANDLE file, std::vector<BYTE>& hash)
{
    // Only the first catalog holding the hash is taken, since no previous catalog is passed; none
    // at all yields the default NotFound check.
    const HCATINFO info =
        sys::CryptCATAdminEnumCatalogFromHash(admin, hash.data(), static_cast<DWORD>(hash.size()), 0, nullptr);
    if (info == nullptr) {
        return {};
    }
    // Releases the catalog context on every return below, before the caller's administrator goes.
    const CCatalogInfo held(admin, info);
    CATALOG_INFO catalog{};
    catalog.cbStruct = sizeof(catalog);
    if (!sys::CryptCATCatalogInfoFromContext(info, &catalog, 0)) {
        return Failed(sys::GetLastError());
    }
    // A forced terminator keeps the copy into std::wstring within the fixed MAX_PATH buffer.
    catalog.wszCatalogFile[MAX_PATH - 1] = L'\0';

    CatalogCheck check;
    check.outcome = CatalogCheck::Outcome::Checked;
    check.catalog = catalog.wszCatalogFile;
    // The tag comes from the same hash given as the calculated hash below, so tag and hash always
    // agree.
    const std::wstring tag = MemberTag(hash);
    WINTRUST_CATALOG_INFO member{};
    member.cbStruct = sizeof(member);
    // These pointers refer to check.catalog, tag, path and hash, all alive until Verify returns.
    member.pcwszCatalogFilePath = check.catalog.c_str();
    member.pcwszMemberTag = tag.c_str();
    member.pcwszMemberFilePath = path.c_str();
    member.hMemberFile = file;
    member.pbCalculatedFileHash = hash.data();
    member.cbCalculatedFileHash = static_cast<DWORD>(hash.size());
    // The administrator that hashed the file: SHA-256 members are checked through it.
    member.hCatAdmin = admin;
    WINTRUST_DATA data = TrustData();
    data.dwUnionChoice = WTD_CHOICE_CATALOG;
    data.pCatalog = &member;
    check.status = Verify(data);
    return check;
}

// SHA-256 catalogs through the second calls where the system has them, then SHA-1
// ones through the first calls, which every system with catalogs has.
CatalogCheck LookInCatalogs(const std::wstring& path, HANDLE file)
{
    {
        CCatalogAdmin admin;
        std::vector<BYTE> hash;
        // The SHA-256 attempt has its own scope, so its context is released before the SHA-1 one
        // is acquired. A failed acquire or hash here is no error: it just falls through to SHA-1.
        if (sys::CryptCATAdminAcquireContext2(admin.Out(), nullptr, L"SHA256", nullptr, 0) &&
            HashOf([&](DWORD* size, BYTE* bytes) {
                return sys::CryptCATAdminCalcHashFromFileHandle2(admin.Get(), file, size, bytes, 0);
            }, hash)) {
            CatalogCheck check = CheckInCatalog(admin.Get(), path, file, hash);
            if (check.outcome != CatalogCheck::Outcome::NotFound) {
                // Checked or Failed from SHA-256 is final; only NotFound goes on to SHA-1.
                return check;
            }
        }
    }
    CCatalogAdmin admin;
    // SHA-1 failures, unlike SHA-256 ones, are reported as Failed with the system's last error.
    if (!sys::CryptCATAdminAcquireContext(admin.Out(), nullptr, 0)) {
        return Failed(sys::GetLastError());
    }
    std::vector<BYTE> hash;
    if (!HashOf([&](DWORD* size, BYTE* bytes) { return sys::CryptCATAdminCalcHashFromFileHandle(file, size, bytes, 0); },
                hash)) {
        return Failed(sys::GetLastError());
    }
    return CheckInCatalog(admin.Get(), path, file, hash);
}

}  // namespace

std::wstring FailureWords(DWORD code)
{
    // An HRESULT that wraps a system error says what that error says.
    const DWORD system = (code & 0xFFFF0000u) == 0x80070000u ? (code & 0xFFFFu) : code;
    switch (system) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH: return L"file not found";
    case ERROR_ACCESS_DENIED: return L"access denied";
    case ERROR_SHARING_VIOLATION: return L"file in use";
    case ERROR_READ_FAULT: return L"read error";
    case ERROR_CALL_NOT_IMPLEMENTED: return L"not supported";
    default: break;
    }
    // Codes not among the system errors are compared as signed status values.
    const LONG status = static_cast<LONG>(code);
    if (status == CRYPT_E_FILE_ERROR) {
        return L"read error";
    }
    if (IsOneOf(status, {TRUST_E_PROVIDER_UNKNOWN, TRUST_E_ACTION_UNKNOWN})) {
        return L"not supported";
    }
    // Small codes are shown in decimal, others as eight hex digits of the original code: 87 gives
    // "error 87", while the wrapped 0x80070057 unwraps to a code not listed above and gives "error
    // 0x80070057".
    return code <= 0xFFFFu ? L"error " + std::to_wstring(code) : L"error 0x" + Hexadecimal(code, 8);
}

Authenticity VerdictOfTrust(LONG status, AuthenticitySource source)
{
    // The signer field is left empty here; CheckFileTrust fills it for verified files.
    if (status == static_cast<LONG>(ERROR_SUCCESS)) {
        return {AuthenticityState::Verified, source, {}, {}};
    }
    if (IsNoSignature(status)) {
        // An unsigned verdict always has source None, whatever source was passed in.
        return {AuthenticityState::Unverified, AuthenticitySource::None, {}, kUnsigned};
    }
    if (IsOneOf(status, {TRUST_E_BAD_DIGEST, CRYPT_E_HASH_VALUE, NTE_BAD_SIGNATURE})) {
        return {AuthenticityState::Tampered, source, {}, kTampered};
    }
    if (IsOneOf(status, {CERT_E_UNTRUSTEDROOT,        CERT_E_CHAINING,           TRUST_E_EXPLICIT_DISTRUST,
                         CERT_E_UNTRUSTEDCA,          CERT_E_UNTRUSTEDTESTROOT,  CERT_E_EXPIRED,
                         CERT_E_VALIDITYPERIODNESTING, CERT_E_REVOKED,           CERT_E_REVOCATION_FAILURE,
                         CERT_E_ROLE,                 CERT_E_PATHLENCONST,       CERT_E_CRITICAL,
                         CERT_E_PURPOSE,              CERT_E_WRONG_USAGE,        CERT_E_ISSUERCHAINING,
                         CERT_E_MALFORMED,            TRUST_E_SUBJECT_NOT_TRUSTED, TRUST_E_NO_SIGNER_CERT,
                         TRUST_E_COUNTER_SIGNER,      TRUST_E_CERT_SIGNATURE,    TRUST_E_TIME_STAMP,
                         TRUST_E_BASIC_CONSTRAINTS,   TRUST_E_FINANCIAL_CRITERIA, CRYPT_E_SECURITY_SETTINGS})) {
        return {AuthenticityState::Unverified, source, {}, kNotTrusted};
    }
    // Any other status is not a verdict on the file but a failure to check it.
    return NotChecked(FailureWords(static_cast<DWORD>(status)));
}

Authenticity CheckFileTrust(const std::wstring& path)
{
    if (!IsFullPath(path)) {
        return NotChecked(L"no full path");
    }
    // Read only, and sharing everything: a running program's file is open already.
    const CFile file(sys::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    // A file that cannot be opened is reported as not checked, in the words of the open's error.
    if (!file.Valid()) {
        return NotChecked(FailureWords(sys::GetLastError()));
    }

    WINTRUST_FILE_INFO own{};
    own.cbStruct = sizeof(own);
    own.pcwszFilePath = path.c_str();
    // The already-open handle is passed along, so the check reads the same open file the catalog
    // hashing later uses.
    own.hFile = file.Get();
    WINTRUST_DATA data = TrustData();
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &own;
    const LONG status = Verify(data);
    // Any answer other than no signature is final, failures included; only an unsigned file goes
    // on to the catalogs.
    if (!IsNoSignature(status)) {
        Authenticity verdict = VerdictOfTrust(status, AuthenticitySource::Authenticode);
        if (verdict.state == AuthenticityState::Verified) {
            // The signer is read from the file itself, and only for a verified signature.
            sys::SignerName(path.c_str(), verdict.by);
        }
        return verdict;
    }

    // The same handle is hashed for the catalog lookup, so the file is not opened twice.
    const CatalogCheck catalog = LookInCatalogs(path, file.Get());
    switch (catalog.outcome) {
    case CatalogCheck::Outcome::NotFound:
        // A file no catalog holds is reported as unsigned.
        return VerdictOfTrust(TRUST_E_NOSIGNATURE, AuthenticitySource::None);
    case CatalogCheck::Outcome::Failed:
        return NotChecked(FailureWords(catalog.error));
    case CatalogCheck::Outcome::Checked:
        break;
    }
    Authenticity verdict = VerdictOfTrust(catalog.status, AuthenticitySource::Catalog);
    if (verdict.state == AuthenticityState::Verified) {
        // For a catalog match the signer is read from the catalog file, not from the checked file.
        sys::SignerName(catalog.catalog.c_str(), verdict.by);
    }
    return verdict;
}
