// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/TrustCalls.h"

#include "platform/System.h"

namespace sys {

namespace {

// Sets the last error on the system in force and returns FALSE, so each BOOL default fails in one
// line. Defaults that return a handle discard this result and return their own failure value.
BOOL NotImplemented()
{
    Current().SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
}

}  // namespace

HANDLE CTrustCalls::CreateFileW(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE)
{
    NotImplemented();
    // CreateFileW fails with INVALID_HANDLE_VALUE, not null, so callers must test against that
    // value.
    return INVALID_HANDLE_VALUE;
}

// Unlike the other defaults, this one leaves the last error alone: its failure is carried wholly
// in the returned value.
LONG CTrustCalls::WinVerifyTrust(HWND, GUID*, LPVOID)
{
    // HRESULT_FROM_WIN32(ERROR_CALL_NOT_IMPLEMENTED)
    return static_cast<LONG>(0x80070000u | ERROR_CALL_NOT_IMPLEMENTED);
}

BOOL CTrustCalls::CryptCATAdminAcquireContext(HCATADMIN* admin, const GUID*, DWORD)
{
    // The out handle is nulled before failing, so the caller never keeps an uninitialized or stale
    // handle after the failure.
    if (admin != nullptr) {
        *admin = nullptr;
    }
    return NotImplemented();
}

BOOL CTrustCalls::CryptCATAdminAcquireContext2(HCATADMIN* admin, const GUID*, LPCWSTR, PCCERT_STRONG_SIGN_PARA, DWORD)
{
    if (admin != nullptr) {
        *admin = nullptr;
    }
    return NotImplemented();
}

// The hash size and buffer are left as the caller passed them; only the last error tells why the
// call failed.
BOOL CTrustCalls::CryptCATAdminCalcHashFromFileHandle(HANDLE, DWORD*, BYTE*, DWORD) { return NotImplemented(); }

BOOL CTrustCalls::CryptCATAdminCalcHashFromFileHandle2(HCATADMIN, HANDLE, DWORD*, BYTE*, DWORD)
{
    return NotImplemented();
}

HCATINFO CTrustCalls::CryptCATAdminEnumCatalogFromHash(HCATADMIN, BYTE*, DWORD, DWORD, HCATINFO*)
{
    // Null is the failure value for a catalog context, with the reason in the last error, as the
    // header describes for the real call.
    NotImplemented();
    return nullptr;
}

BOOL CTrustCalls::CryptCATCatalogInfoFromContext(HCATINFO, CATALOG_INFO*, DWORD) { return NotImplemented(); }

BOOL CTrustCalls::CryptCATAdminReleaseCatalogContext(HCATADMIN, HCATINFO, DWORD) { return NotImplemented(); }

BOOL CTrustCalls::CryptCATAdminReleaseContext(HCATADMIN, DWORD) { return NotImplemented(); }

bool CTrustCalls::SignerName(LPCWSTR, std::wstring& name)
{
    // The name is cleared so a failed lookup never leaves an earlier name in place; this default
    // never finds a signer.
    name.clear();
    return false;
}

// These free functions carry the Windows API's names but live in namespace sys, so calls written
// as sys:: go through the system in force.
HANDLE WINAPI CreateFileW(LPCWSTR fileName, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                          DWORD disposition, DWORD flags, HANDLE templateFile)
{
    return Current().CreateFileW(fileName, access, shareMode, security, disposition, flags, templateFile);
}

LONG WINAPI WinVerifyTrust(HWND window, GUID* action, LPVOID data)
{
    return Current().WinVerifyTrust(window, action, data);
}

BOOL WINAPI CryptCATAdminAcquireContext(HCATADMIN* admin, const GUID* subsystem, DWORD flags)
{
    return Current().CryptCATAdminAcquireContext(admin, subsystem, flags);
}

BOOL WINAPI CryptCATAdminAcquireContext2(HCATADMIN* admin, const GUID* subsystem, LPCWSTR hashAlgorithm,
                                         PCCERT_STRONG_SIGN_PARA strongHashPolicy, DWORD flags)
{
    return Current().CryptCATAdminAcquireContext2(admin, subsystem, hashAlgorithm, strongHashPolicy, flags);
}

BOOL WINAPI CryptCATAdminCalcHashFromFileHandle(HANDLE file, DWORD* hashSize, BYTE* hash, DWORD flags)
{
    return Current().CryptCATAdminCalcHashFromFileHandle(file, hashSize, hash, flags);
}

BOOL WINAPI CryptCATAdminCalcHashFromFileHandle2(HCATADMIN admin, HANDLE file, DWORD* hashSize, BYTE* hash,
                                                 DWORD flags)
{
    return Current().CryptCATAdminCalcHashFromFileHandle2(admin, file, hashSize, hash, flags);
}

HCATINFO WINAPI CryptCATAdminEnumCatalogFromHash(HCATADMIN admin, BYTE* hash, DWORD hashSize, DWORD flags,
                                                 HCATINFO* previous)
{
    // previous is passed through untouched, so a system that enumerates more than one catalog
    // receives the context to continue from.
    return Current().CryptCATAdminEnumCatalogFromHash(admin, hash, hashSize, flags, previous);
}

BOOL WINAPI CryptCATCatalogInfoFromContext(HCATINFO info, CATALOG_INFO* catalog, DWORD flags)
{
    return Current().CryptCATCatalogInfoFromContext(info, catalog, flags);
}

BOOL WINAPI CryptCATAdminReleaseCatalogContext(HCATADMIN admin, HCATINFO info, DWORD flags)
{
    return Current().CryptCATAdminReleaseCatalogContext(admin, info, flags);
}

BOOL WINAPI CryptCATAdminReleaseContext(HCATADMIN admin, DWORD flags)
{
    return Current().CryptCATAdminReleaseContext(admin, flags);
}

// Forwards like the others, so a fake can give names to chosen files without any certificates.
bool SignerName(LPCWSTR signedFile, std::wstring& name) { return Current().SignerName(signedFile, name); }

}  // namespace sys
