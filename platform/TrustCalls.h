// SPDX-License-Identifier: GPL-2.0-or-later
// Whether a file is the one its maker signed: the file opened for reading,
// WinVerifyTrust on its own signature or on its entry in a system catalog, the
// catalog administrator's calls that find that entry (wintrust.dll), and the name of
// whoever signed a file (crypt32.dll).
#pragma once

#include <string>

#include "platform/ComCalls.h"
#include "platform/Types.h"

#ifdef _WIN32

#include <wincrypt.h>
#include <wintrust.h>
// After wintrust.h, which mscat.h needs.
#include <mscat.h>

#else

struct HWND__;
using HWND = HWND__*;
struct SECURITY_ATTRIBUTES;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;
struct CERT_STRONG_SIGN_PARA;
using PCCERT_STRONG_SIGN_PARA = const CERT_STRONG_SIGN_PARA*;
struct CTL_CONTEXT;
using PCCTL_CONTEXT = const CTL_CONTEXT*;
using HCATADMIN = HANDLE;
using HCATINFO = HANDLE;

// Opening a file.
constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD FILE_SHARE_READ = 0x00000001;
constexpr DWORD FILE_SHARE_WRITE = 0x00000002;
constexpr DWORD FILE_SHARE_DELETE = 0x00000004;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;
constexpr DWORD FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000;

constexpr DWORD ERROR_SHARING_VIOLATION = 32;
constexpr DWORD ERROR_BAD_NETPATH = 53;
constexpr DWORD ERROR_INVALID_NAME = 123;
constexpr DWORD ERROR_NOT_FOUND = 1168;

struct WINTRUST_FILE_INFO {
    DWORD cbStruct;
    LPCWSTR pcwszFilePath;
    HANDLE hFile;
    GUID* pgKnownSubject;
};

struct WINTRUST_CATALOG_INFO {
    DWORD cbStruct;
    DWORD dwCatalogVersion;
    LPCWSTR pcwszCatalogFilePath;
    LPCWSTR pcwszMemberTag;
    LPCWSTR pcwszMemberFilePath;
    HANDLE hMemberFile;
    BYTE* pbCalculatedFileHash;
    DWORD cbCalculatedFileHash;
    PCCTL_CONTEXT pcCatalogContext;
    HCATADMIN hCatAdmin;
};

struct WINTRUST_DATA {
    DWORD cbStruct;
    LPVOID pPolicyCallbackData;
    LPVOID pSIPClientData;
    DWORD dwUIChoice;
    DWORD fdwRevocationChecks;
    DWORD dwUnionChoice;
    union {
        WINTRUST_FILE_INFO* pFile;
        WINTRUST_CATALOG_INFO* pCatalog;
    };
    DWORD dwStateAction;
    HANDLE hWVTStateData;
    WCHAR* pwszURLReference;
    DWORD dwProvFlags;
    DWORD dwUIContext;
};

struct CATALOG_INFO {
    DWORD cbStruct;
    WCHAR wszCatalogFile[MAX_PATH];
};

constexpr DWORD WTD_UI_NONE = 2;
constexpr DWORD WTD_REVOKE_NONE = 0;
constexpr DWORD WTD_CHOICE_FILE = 1;
constexpr DWORD WTD_CHOICE_CATALOG = 2;
constexpr DWORD WTD_STATEACTION_IGNORE = 0;
constexpr DWORD WTD_STATEACTION_VERIFY = 1;
constexpr DWORD WTD_STATEACTION_CLOSE = 2;
constexpr DWORD WTD_REVOCATION_CHECK_NONE = 0x00000010;
constexpr DWORD WTD_CACHE_ONLY_URL_RETRIEVAL = 0x00001000;

// What WinVerifyTrust answers besides ERROR_SUCCESS.
constexpr LONG TRUST_E_PROVIDER_UNKNOWN = static_cast<LONG>(0x800B0001u);
constexpr LONG TRUST_E_ACTION_UNKNOWN = static_cast<LONG>(0x800B0002u);
constexpr LONG TRUST_E_SUBJECT_FORM_UNKNOWN = static_cast<LONG>(0x800B0003u);
constexpr LONG TRUST_E_SUBJECT_NOT_TRUSTED = static_cast<LONG>(0x800B0004u);
constexpr LONG TRUST_E_NOSIGNATURE = static_cast<LONG>(0x800B0100u);
constexpr LONG CERT_E_EXPIRED = static_cast<LONG>(0x800B0101u);
constexpr LONG CERT_E_VALIDITYPERIODNESTING = static_cast<LONG>(0x800B0102u);
constexpr LONG CERT_E_ROLE = static_cast<LONG>(0x800B0103u);
constexpr LONG CERT_E_PATHLENCONST = static_cast<LONG>(0x800B0104u);
constexpr LONG CERT_E_CRITICAL = static_cast<LONG>(0x800B0105u);
constexpr LONG CERT_E_PURPOSE = static_cast<LONG>(0x800B0106u);
constexpr LONG CERT_E_ISSUERCHAINING = static_cast<LONG>(0x800B0107u);
constexpr LONG CERT_E_MALFORMED = static_cast<LONG>(0x800B0108u);
constexpr LONG CERT_E_UNTRUSTEDROOT = static_cast<LONG>(0x800B0109u);
constexpr LONG CERT_E_CHAINING = static_cast<LONG>(0x800B010Au);
constexpr LONG TRUST_E_FAIL = static_cast<LONG>(0x800B010Bu);
constexpr LONG CERT_E_REVOKED = static_cast<LONG>(0x800B010Cu);
constexpr LONG CERT_E_UNTRUSTEDTESTROOT = static_cast<LONG>(0x800B010Du);
constexpr LONG CERT_E_REVOCATION_FAILURE = static_cast<LONG>(0x800B010Eu);
constexpr LONG CERT_E_WRONG_USAGE = static_cast<LONG>(0x800B0110u);
constexpr LONG TRUST_E_EXPLICIT_DISTRUST = static_cast<LONG>(0x800B0111u);
constexpr LONG CERT_E_UNTRUSTEDCA = static_cast<LONG>(0x800B0112u);
constexpr LONG TRUST_E_SYSTEM_ERROR = static_cast<LONG>(0x80096001u);
constexpr LONG TRUST_E_NO_SIGNER_CERT = static_cast<LONG>(0x80096002u);
constexpr LONG TRUST_E_COUNTER_SIGNER = static_cast<LONG>(0x80096003u);
constexpr LONG TRUST_E_CERT_SIGNATURE = static_cast<LONG>(0x80096004u);
constexpr LONG TRUST_E_TIME_STAMP = static_cast<LONG>(0x80096005u);
constexpr LONG TRUST_E_BAD_DIGEST = static_cast<LONG>(0x80096010u);
constexpr LONG TRUST_E_BASIC_CONSTRAINTS = static_cast<LONG>(0x80096019u);
constexpr LONG TRUST_E_FINANCIAL_CRITERIA = static_cast<LONG>(0x8009601Eu);
constexpr LONG NTE_BAD_SIGNATURE = static_cast<LONG>(0x80090006u);
constexpr LONG CRYPT_E_HASH_VALUE = static_cast<LONG>(0x80091007u);
constexpr LONG CRYPT_E_FILE_ERROR = static_cast<LONG>(0x80092003u);
constexpr LONG CRYPT_E_SECURITY_SETTINGS = static_cast<LONG>(0x80092026u);

#endif  // _WIN32

namespace sys {

// WINTRUST_ACTION_GENERIC_VERIFY_V2: Authenticode's policy.
inline constexpr GUID kGenericVerifyV2 = {0x00AAC56B, 0xCD44, 0x11D0, {0x8C, 0xC2, 0x00, 0xC0, 0x4F, 0xC2, 0x95, 0xEE}};

class CTrustCalls {
public:
    virtual ~CTrustCalls() = default;

    // A handle closed with CloseHandle.
    virtual HANDLE CreateFileW(LPCWSTR fileName, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                               DWORD disposition, DWORD flags, HANDLE templateFile);

    // ERROR_SUCCESS when the subject's signature verifies under the action's policy;
    // otherwise why not, as an HRESULT (TRUST_E_*, CERT_E_*, ...) or, from some
    // systems for a file that cannot be read, a plain error code. The default
    // answers HRESULT_FROM_WIN32(ERROR_CALL_NOT_IMPLEMENTED).
    virtual LONG WinVerifyTrust(HWND window, GUID* action, LPVOID data);

    // The catalog administrator. The first calls hash with SHA-1, on every system
    // that has catalogs; the second ones (Windows 8 on) take the hash algorithm's
    // name ("SHA256"; null for SHA-1), and fail with ERROR_CALL_NOT_IMPLEMENTED where
    // the system lacks them.
    virtual BOOL CryptCATAdminAcquireContext(HCATADMIN* admin, const GUID* subsystem, DWORD flags);
    virtual BOOL CryptCATAdminAcquireContext2(HCATADMIN* admin, const GUID* subsystem, LPCWSTR hashAlgorithm,
                                              PCCERT_STRONG_SIGN_PARA strongHashPolicy, DWORD flags);
    virtual BOOL CryptCATAdminCalcHashFromFileHandle(HANDLE file, DWORD* hashSize, BYTE* hash, DWORD flags);
    virtual BOOL CryptCATAdminCalcHashFromFileHandle2(HCATADMIN admin, HANDLE file, DWORD* hashSize, BYTE* hash,
                                                      DWORD flags);
    // The first catalog that holds the hash (previous null), or null with the last
    // error set. Each one handed out is released with CryptCATAdminReleaseCatalogContext.
    virtual HCATINFO CryptCATAdminEnumCatalogFromHash(HCATADMIN admin, BYTE* hash, DWORD hashSize, DWORD flags,
                                                      HCATINFO* previous);
    virtual BOOL CryptCATCatalogInfoFromContext(HCATINFO info, CATALOG_INFO* catalog, DWORD flags);
    virtual BOOL CryptCATAdminReleaseCatalogContext(HCATADMIN admin, HCATINFO info, DWORD flags);
    virtual BOOL CryptCATAdminReleaseContext(HCATADMIN admin, DWORD flags);

    // The simple display name of the certificate that signed a file: a program with
    // its signature inside, or a catalog. On Windows CryptQueryObject finds the
    // signed message and its signer's certificate, CertGetNameStringW names it.
    // False, the name empty, where that fails (and by default).
    virtual bool SignerName(LPCWSTR signedFile, std::wstring& name);
};

HANDLE WINAPI CreateFileW(LPCWSTR fileName, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                          DWORD disposition, DWORD flags, HANDLE templateFile);
LONG WINAPI WinVerifyTrust(HWND window, GUID* action, LPVOID data);
BOOL WINAPI CryptCATAdminAcquireContext(HCATADMIN* admin, const GUID* subsystem, DWORD flags);
BOOL WINAPI CryptCATAdminAcquireContext2(HCATADMIN* admin, const GUID* subsystem, LPCWSTR hashAlgorithm,
                                         PCCERT_STRONG_SIGN_PARA strongHashPolicy, DWORD flags);
BOOL WINAPI CryptCATAdminCalcHashFromFileHandle(HANDLE file, DWORD* hashSize, BYTE* hash, DWORD flags);
BOOL WINAPI CryptCATAdminCalcHashFromFileHandle2(HCATADMIN admin, HANDLE file, DWORD* hashSize, BYTE* hash,
                                                 DWORD flags);
HCATINFO WINAPI CryptCATAdminEnumCatalogFromHash(HCATADMIN admin, BYTE* hash, DWORD hashSize, DWORD flags,
                                                 HCATINFO* previous);
BOOL WINAPI CryptCATCatalogInfoFromContext(HCATINFO info, CATALOG_INFO* catalog, DWORD flags);
BOOL WINAPI CryptCATAdminReleaseCatalogContext(HCATADMIN admin, HCATINFO info, DWORD flags);
BOOL WINAPI CryptCATAdminReleaseContext(HCATADMIN admin, DWORD flags);
bool SignerName(LPCWSTR signedFile, std::wstring& name);

}  // namespace sys
