// SPDX-License-Identifier: GPL-2.0-or-later
// The trust section of CWin32System: kernel32's CreateFileW, wintrust's
// WinVerifyTrust and catalog administrator, crypt32 for the signer's name.
//
// The catalog administrator's second calls (SHA-256 catalogs) came with Windows 8, and
// neither the import library nor Wine 8 has all of them: they are bound by name, so
// that the program still starts where they are missing.
#include <memory>
#include <vector>

#include "platform/FunctionCast.h"
#include "platform/win32/Win32System.h"

namespace sys {

namespace {

using AcquireContext2 = BOOL(WINAPI*)(HCATADMIN*, const GUID*, PCWSTR, PCCERT_STRONG_SIGN_PARA, DWORD);
using CalcHashFromFileHandle2 = BOOL(WINAPI*)(HCATADMIN, HANDLE, DWORD*, BYTE*, DWORD);

// wintrust.dll is linked, so it is loaded for the program's whole life.
FARPROC WintrustFunction(const char* name)
{
    const HMODULE wintrust = ::GetModuleHandleW(L"wintrust.dll");
    return wintrust != nullptr ? ::GetProcAddress(wintrust, name) : nullptr;
}

struct MessageDeleter {
    void operator()(void* message) const { ::CryptMsgClose(message); }
};
struct StoreDeleter {
    void operator()(void* store) const { ::CertCloseStore(store, 0); }
};
struct CertificateDeleter {
    void operator()(const CERT_CONTEXT* certificate) const { ::CertFreeCertificateContext(certificate); }
};

// The signer's certificate of a signed message: found in the message's own store by
// the issuer and serial number its first signer names.
std::unique_ptr<const CERT_CONTEXT, CertificateDeleter> SignerCertificate(HCRYPTMSG message, HCERTSTORE store)
{
    DWORD size = 0;
    if (!::CryptMsgGetParam(message, CMSG_SIGNER_INFO_PARAM, 0, nullptr, &size) || size < sizeof(CMSG_SIGNER_INFO)) {
        return nullptr;
    }
    // Whole structures, so that the one at the start is aligned.
    std::vector<CMSG_SIGNER_INFO> buffer((size + sizeof(CMSG_SIGNER_INFO) - 1) / sizeof(CMSG_SIGNER_INFO));
    if (!::CryptMsgGetParam(message, CMSG_SIGNER_INFO_PARAM, 0, buffer.data(), &size)) {
        return nullptr;
    }
    CERT_INFO wanted{};
    wanted.Issuer = buffer.front().Issuer;
    wanted.SerialNumber = buffer.front().SerialNumber;
    return std::unique_ptr<const CERT_CONTEXT, CertificateDeleter>(::CertFindCertificateInStore(
        store, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0, CERT_FIND_SUBJECT_CERT, &wanted, nullptr));
}

}  // namespace

HANDLE CWin32System::CreateFileW(LPCWSTR fileName, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                                 DWORD disposition, DWORD flags, HANDLE templateFile)
{
    return ::CreateFileW(fileName, access, shareMode, security, disposition, flags, templateFile);
}

LONG CWin32System::WinVerifyTrust(HWND window, GUID* action, LPVOID data)
{
    return ::WinVerifyTrust(window, action, data);
}

BOOL CWin32System::CryptCATAdminAcquireContext(HCATADMIN* admin, const GUID* subsystem, DWORD flags)
{
    return ::CryptCATAdminAcquireContext(admin, subsystem, flags);
}

BOOL CWin32System::CryptCATAdminAcquireContext2(HCATADMIN* admin, const GUID* subsystem, LPCWSTR hashAlgorithm,
                                                PCCERT_STRONG_SIGN_PARA strongHashPolicy, DWORD flags)
{
    static const auto function = FunctionCast<AcquireContext2>(WintrustFunction("CryptCATAdminAcquireContext2"));
    if (function == nullptr) {
        if (admin != nullptr) {
            *admin = nullptr;
        }
        ::SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return FALSE;
    }
    return function(admin, subsystem, hashAlgorithm, strongHashPolicy, flags);
}

BOOL CWin32System::CryptCATAdminCalcHashFromFileHandle(HANDLE file, DWORD* hashSize, BYTE* hash, DWORD flags)
{
    return ::CryptCATAdminCalcHashFromFileHandle(file, hashSize, hash, flags);
}

BOOL CWin32System::CryptCATAdminCalcHashFromFileHandle2(HCATADMIN admin, HANDLE file, DWORD* hashSize, BYTE* hash,
                                                        DWORD flags)
{
    static const auto function =
        FunctionCast<CalcHashFromFileHandle2>(WintrustFunction("CryptCATAdminCalcHashFromFileHandle2"));
    if (function == nullptr) {
        ::SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return FALSE;
    }
    return function(admin, file, hashSize, hash, flags);
}

HCATINFO CWin32System::CryptCATAdminEnumCatalogFromHash(HCATADMIN admin, BYTE* hash, DWORD hashSize, DWORD flags,
                                                        HCATINFO* previous)
{
    return ::CryptCATAdminEnumCatalogFromHash(admin, hash, hashSize, flags, previous);
}

BOOL CWin32System::CryptCATCatalogInfoFromContext(HCATINFO info, CATALOG_INFO* catalog, DWORD flags)
{
    return ::CryptCATCatalogInfoFromContext(info, catalog, flags);
}

BOOL CWin32System::CryptCATAdminReleaseCatalogContext(HCATADMIN admin, HCATINFO info, DWORD flags)
{
    return ::CryptCATAdminReleaseCatalogContext(admin, info, flags);
}

BOOL CWin32System::CryptCATAdminReleaseContext(HCATADMIN admin, DWORD flags)
{
    return ::CryptCATAdminReleaseContext(admin, flags);
}

bool CWin32System::SignerName(LPCWSTR signedFile, std::wstring& name)
{
    name.clear();
    // A program carries its signed message inside; a catalog is one.
    HCERTSTORE rawStore = nullptr;
    HCRYPTMSG rawMessage = nullptr;
    if (!::CryptQueryObject(CERT_QUERY_OBJECT_FILE, signedFile,
                            CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED | CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED,
                            CERT_QUERY_FORMAT_FLAG_BINARY, 0, nullptr, nullptr, nullptr, &rawStore, &rawMessage,
                            nullptr)) {
        return false;
    }
    const std::unique_ptr<void, StoreDeleter> store(rawStore);
    const std::unique_ptr<void, MessageDeleter> message(rawMessage);
    const auto certificate = SignerCertificate(rawMessage, rawStore);
    if (certificate == nullptr) {
        return false;
    }
    // The size, with its terminator; 1 for a certificate without a name.
    const DWORD length = ::CertGetNameStringW(certificate.get(), CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, nullptr, 0);
    if (length <= 1) {
        return false;
    }
    std::vector<wchar_t> buffer(length);
    const DWORD written =
        ::CertGetNameStringW(certificate.get(), CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, buffer.data(), length);
    if (written <= 1 || written > length) {
        return false;
    }
    name.assign(buffer.data(), written - 1);
    return true;
}

}  // namespace sys
