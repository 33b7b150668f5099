// SPDX-License-Identifier: GPL-2.0-or-later
// The fake's trust calls: files with what WinVerifyTrust recorded for their own
// signature, their hashes and their signer; system catalogs with their members, the
// verdict for them and their signer; and how the system's catalog administrator
// behaves (Windows 8 on, Windows 7 without the second calls, Wine 8). Every call is
// recorded, and every handle, context and state handed out is counted until it is
// given back.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/TrustCalls.h"

namespace sys {

class CFakeTrust {
public:
    struct File {
        // What WinVerifyTrust answers for the file's own signature.
        LONG embedded = TRUST_E_NOSIGNATURE;
        // The file's hashes as the catalog administrator computes them; empty: made up
        // from the path, so that no catalog holds them by chance.
        std::vector<BYTE> sha256{};
        std::vector<BYTE> sha1{};
        // Who signed it (SignerName); empty: no name to read.
        std::wstring signer{};
        // CreateFileW fails with this error.
        DWORD openError = ERROR_SUCCESS;
    };
    struct Catalog {
        std::vector<std::vector<BYTE>> members;
        // What WinVerifyTrust answers for a member checked against it.
        LONG status = ERROR_SUCCESS;
        std::wstring signer{};
    };
    // How the catalog administrator behaves.
    enum class CatalogCalls {
        Both,              // Windows 8 on: the second calls, SHA-256 and SHA-1
        FirstOnly,         // before Windows 8: the second calls are missing
        WineStubs,         // Wine 8: AcquireContext2 fails, CalcHashFromFileHandle2 is missing,
                           // and the size question of CalcHashFromFileHandle succeeds
    };

    void AddFile(std::wstring path, File file) { m_files[std::move(path)] = std::move(file); }
    void AddCatalog(std::wstring path, Catalog catalog) { m_catalogs.push_back({std::move(path), std::move(catalog)}); }
    void SetCatalogCalls(CatalogCalls calls) { m_catalogCalls = calls; }
    // Every AcquireContext fails with this error (no catalog database).
    void FailCatalogAdmin(DWORD error) { m_adminError = error; }

    // The hash the administrator computes for a file: the file's own, or made up.
    std::vector<BYTE> HashOf(const std::wstring& path, bool sha256) const;

    // One WinVerifyTrust call as the fake saw it.
    struct VerifyCall {
        bool genericVerifyV2 = false;
        bool sizeRight = false;  // cbStruct of the data and of its subject
        DWORD uiChoice = 0;
        DWORD revocationChecks = 0;
        DWORD unionChoice = 0;
        DWORD stateAction = 0;
        DWORD provFlags = 0;
        std::wstring filePath;     // the file, or the catalog's member
        bool fileHandleGiven = false;
        std::wstring catalogPath;  // WTD_CHOICE_CATALOG only
        std::wstring memberTag;
        std::vector<BYTE> memberHash;
        bool adminGiven = false;
    };
    const std::vector<VerifyCall>& VerifyCalls() const { return m_verifyCalls; }
    // The calls by name, in order.
    const std::vector<std::string>& Calls() const { return m_calls; }
    // The files SignerName was asked about.
    const std::vector<std::wstring>& SignerQueries() const { return m_signerQueries; }
    // The arguments of the last CreateFileW.
    DWORD OpenedAccess() const { return m_openedAccess; }
    DWORD OpenedShareMode() const { return m_openedShareMode; }
    DWORD OpenedDisposition() const { return m_openedDisposition; }
    // What was handed out and not given back.
    int OpenFiles() const;
    int OpenAdmins() const;
    int OpenCatalogInfos() const;
    int OpenStates() const { return m_openStates; }

    bool OwnsFile(HANDLE handle) const;
    BOOL CloseFile(HANDLE handle, DWORD& error);

    // The calls; each returns its result and sets error when it fails.
    HANDLE CreateFileW(LPCWSTR fileName, DWORD access, DWORD shareMode, DWORD disposition, DWORD& error);
    LONG WinVerifyTrust(GUID* action, LPVOID data);
    BOOL AcquireContext(HCATADMIN* admin, bool second, LPCWSTR hashAlgorithm, DWORD& error);
    BOOL CalcHash(bool second, HCATADMIN admin, HANDLE file, DWORD* hashSize, BYTE* hash, DWORD& error);
    HCATINFO EnumCatalogFromHash(HCATADMIN admin, BYTE* hash, DWORD hashSize, HCATINFO* previous, DWORD& error);
    BOOL CatalogInfoFromContext(HCATINFO info, CATALOG_INFO* catalog, DWORD& error);
    BOOL ReleaseCatalogContext(HCATADMIN admin, HCATINFO info, DWORD& error);
    BOOL ReleaseContext(HCATADMIN admin, DWORD& error);
    bool SignerName(LPCWSTR signedFile, std::wstring& name);

private:
    struct OpenFile {
        std::wstring path;
        bool open = true;
    };
    struct Admin {
        bool sha256 = false;
        bool open = true;
    };
    struct CatalogInfo {
        std::size_t admin = 0;
        std::size_t catalog = 0;
        bool open = true;
    };
    struct NamedCatalog {
        std::wstring path;
        Catalog catalog;
    };

    // Every handle is the address of its own byte in one of these: never null, never
    // one of another kind, never reused.
    template <class T>
    static T HandleAt(std::vector<char>& tags, std::size_t index)
    {
        return reinterpret_cast<T>(&tags[index]);
    }
    template <class T>
    static bool IndexOf(const std::vector<char>& tags, T handle, std::size_t count, std::size_t& index)
    {
        const auto* at = reinterpret_cast<const char*>(handle);
        if (tags.empty() || at < tags.data() || at >= tags.data() + count) {
            return false;
        }
        index = static_cast<std::size_t>(at - tags.data());
        return true;
    }
    const OpenFile* FileOf(HANDLE handle) const;
    Admin* AdminOf(HCATADMIN admin);

    std::map<std::wstring, File> m_files;
    std::vector<NamedCatalog> m_catalogs;
    CatalogCalls m_catalogCalls = CatalogCalls::Both;
    DWORD m_adminError = ERROR_SUCCESS;

    std::vector<VerifyCall> m_verifyCalls;
    std::vector<std::string> m_calls;
    std::vector<std::wstring> m_signerQueries;
    DWORD m_openedAccess = 0;
    DWORD m_openedShareMode = 0;
    DWORD m_openedDisposition = 0;
    int m_openStates = 0;

    std::vector<OpenFile> m_openFiles;
    std::vector<Admin> m_admins;
    std::vector<CatalogInfo> m_catalogInfos;
    // Fixed room so that the handles' addresses hold; a test opens far fewer.
    std::vector<char> m_fileTags = std::vector<char>(1024);
    std::vector<char> m_adminTags = std::vector<char>(1024);
    std::vector<char> m_infoTags = std::vector<char>(1024);
    std::vector<char> m_stateTags = std::vector<char>(1024);
    std::vector<bool> m_stateOpen = std::vector<bool>(1024);
    std::size_t m_statesMade = 0;
};

}  // namespace sys
