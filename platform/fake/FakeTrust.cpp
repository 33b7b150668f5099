// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/fake/FakeTrust.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace sys {

namespace {

constexpr LONG kInvalidArgument = static_cast<LONG>(0x80070057u);  // E_INVALIDARG

// Writes each byte as two uppercase hex digits, high nibble first. For example, the bytes {0x0A,
// 0xF3} give L"0AF3", and a size of 0 gives an empty string. WinVerifyTrust compares a catalog
// member's tag against this text.
std::wstring UpperHex(const BYTE* bytes, DWORD size)
{
    static const wchar_t digits[] = L"0123456789ABCDEF";
    std::wstring text;
    for (DWORD i = 0; i < size; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

}  // namespace

// Returns the file's stored hash of the requested kind when one is set. Otherwise it makes
// deterministic bytes from the path, 32 for SHA-256 or 20 for SHA-1. The same path and kind give
// the same bytes on every call within one run.
std::vector<BYTE> CFakeTrust::HashOf(const std::wstring& path, bool sha256) const
{
    const auto found = m_files.find(path);
    if (found != m_files.end()) {
        const std::vector<BYTE>& own = sha256 ? found->second.sha256 : found->second.sha1;
        if (!own.empty()) {
            return own;
        }
    }
    std::vector<BYTE> made(sha256 ? 32 : 20);
    // Each kind XORs the path's hash with a different constant, so the SHA-256 and SHA-1 hashes
    // made up for one path do not start from the same seed.
    std::uint64_t seed = std::hash<std::wstring>{}(path) ^ (sha256 ? 0x5A5A5A5Au : 0x3C3C3C3Cu);
    for (BYTE& byte : made) {
        // Each step advances the 64-bit seed by a multiply-add that wraps modulo 2^64, then keeps
        // only its top eight bits as the next byte.
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        byte = static_cast<BYTE>(seed >> 56);
    }
    return made;
}

// Counts entries whose open flag is still set. Entries are never removed, so the vector's size is
// how many were ever handed out.
int CFakeTrust::OpenFiles() const
{
    return static_cast<int>(
        std::count_if(m_openFiles.begin(), m_openFiles.end(), [](const OpenFile& file) { return file.open; }));
}

int CFakeTrust::OpenAdmins() const
{
    return static_cast<int>(std::count_if(m_admins.begin(), m_admins.end(), [](const Admin& a) { return a.open; }));
}

int CFakeTrust::OpenCatalogInfos() const
{
    return static_cast<int>(
        std::count_if(m_catalogInfos.begin(), m_catalogInfos.end(), [](const CatalogInfo& i) { return i.open; }));
}

// Returns null both for a handle outside m_fileTags and for one whose file was already closed.
// CalcHash and WinVerifyTrust rely on this to reject stale handles.
const CFakeTrust::OpenFile* CFakeTrust::FileOf(HANDLE handle) const
{
    std::size_t index = 0;
    if (!IndexOf(m_fileTags, handle, m_openFiles.size(), index) || !m_openFiles[index].open) {
        return nullptr;
    }
    return &m_openFiles[index];
}

CFakeTrust::Admin* CFakeTrust::AdminOf(HCATADMIN admin)
{
    std::size_t index = 0;
    if (!IndexOf(m_adminTags, admin, m_admins.size(), index) || !m_admins[index].open) {
        return nullptr;
    }
    return &m_admins[index];
}

// Unlike FileOf, this is true for any handle the fake ever handed out, whether or not it has been
// closed.
bool CFakeTrust::OwnsFile(HANDLE handle) const
{
    std::size_t index = 0;
    return IndexOf(m_fileTags, handle, m_openFiles.size(), index);
}

// A second close of the same handle fails with ERROR_INVALID_HANDLE, because the open flag is
// already false.
BOOL CFakeTrust::CloseFile(HANDLE handle, DWORD& error)
{
    std::size_t index = 0;
    if (!IndexOf(m_fileTags, handle, m_openFiles.size(), index) || !m_openFiles[index].open) {
        error = ERROR_INVALID_HANDLE;
        return FALSE;
    }
    m_openFiles[index].open = false;
    return TRUE;
}

HANDLE CFakeTrust::CreateFileW(LPCWSTR fileName, DWORD access, DWORD shareMode, DWORD disposition, DWORD& error)
{
    // The call and its arguments are recorded before any check, so Calls() and the Opened* getters
    // also reflect calls that fail.
    m_calls.emplace_back("CreateFileW");
    m_openedAccess = access;
    m_openedShareMode = shareMode;
    m_openedDisposition = disposition;
    // Once every tag slot is used, the call fails as a bad parameter instead of handing out an
    // address past the end of m_fileTags.
    if (fileName == nullptr || m_openFiles.size() >= m_fileTags.size()) {
        error = ERROR_INVALID_PARAMETER;
        return INVALID_HANDLE_VALUE;
    }
    const auto found = m_files.find(fileName);
    if (found == m_files.end()) {
        error = ERROR_FILE_NOT_FOUND;
        return INVALID_HANDLE_VALUE;
    }
    if (found->second.openError != ERROR_SUCCESS) {
        error = found->second.openError;
        return INVALID_HANDLE_VALUE;
    }
    // The new file starts open, and its index is the handle's offset: the third file opened gets
    // &m_fileTags[2].
    m_openFiles.push_back({fileName});
    return HandleAt<HANDLE>(m_fileTags, m_openFiles.size() - 1);
}

LONG CFakeTrust::WinVerifyTrust(GUID* action, LPVOID data)
{
    m_calls.emplace_back("WinVerifyTrust");
    // A VerifyCall is appended for every call, including rejected ones; fields the call never
    // reaches keep their defaults.
    VerifyCall& call = m_verifyCalls.emplace_back();
    call.genericVerifyV2 = action != nullptr && SameGuid(*action, kGenericVerifyV2);
    // A null or different action fails before data is read, so only genericVerifyV2 is filled in.
    if (!call.genericVerifyV2) {
        return TRUST_E_ACTION_UNKNOWN;
    }
    if (data == nullptr) {
        return kInvalidArgument;
    }
    auto& trust = *static_cast<WINTRUST_DATA*>(data);
    call.uiChoice = trust.dwUIChoice;
    call.revocationChecks = trust.fdwRevocationChecks;
    call.unionChoice = trust.dwUnionChoice;
    call.stateAction = trust.dwStateAction;
    call.provFlags = trust.dwProvFlags;
    // sizeRight starts from the outer structure's size and is later ANDed with the subject
    // structure's size check.
    call.sizeRight = trust.cbStruct == sizeof(WINTRUST_DATA);

    // Close ignores the subject. An unknown state handle, or one already closed, gives
    // kInvalidArgument. Success clears hWVTStateData and lowers the open count.
    if (trust.dwStateAction == WTD_STATEACTION_CLOSE) {
        std::size_t index = 0;
        if (!IndexOf(m_stateTags, trust.hWVTStateData, m_statesMade, index) || !m_stateOpen[index]) {
            return kInvalidArgument;
        }
        m_stateOpen[index] = false;
        --m_openStates;
        trust.hWVTStateData = nullptr;
        return ERROR_SUCCESS;
    }

    // This default stays for any other union choice and for a null subject pointer; a verify still
    // hands out a state below.
    LONG status = kInvalidArgument;
    if (trust.dwUnionChoice == WTD_CHOICE_FILE && trust.pFile != nullptr) {
        const WINTRUST_FILE_INFO& file = *trust.pFile;
        call.sizeRight = call.sizeRight && file.cbStruct == sizeof(WINTRUST_FILE_INFO);
        call.filePath = file.pcwszFilePath != nullptr ? file.pcwszFilePath : L"";
        call.fileHandleGiven = file.hFile != nullptr && file.hFile != INVALID_HANDLE_VALUE;
        // Both null and INVALID_HANDLE_VALUE mean only the path was given, and then no handle is
        // looked up.
        const OpenFile* opened = call.fileHandleGiven ? FileOf(file.hFile) : nullptr;
        const auto found = m_files.find(call.filePath);
        // A given handle must be open in this fake and must have been opened with exactly this
        // path string. Otherwise the call fails even when the path itself is known.
        if (call.fileHandleGiven && (opened == nullptr || opened->path != call.filePath)) {
            status = static_cast<LONG>(ERROR_INVALID_HANDLE);
        } else if (found == m_files.end()) {
            // Wine's answer; Windows wraps it in an HRESULT.
            status = static_cast<LONG>(ERROR_FILE_NOT_FOUND);
        } else {
            // The file's configured verdict for its own signature, TRUST_E_NOSIGNATURE unless set.
            status = found->second.embedded;
        }
    } else if (trust.dwUnionChoice == WTD_CHOICE_CATALOG && trust.pCatalog != nullptr) {
        const WINTRUST_CATALOG_INFO& member = *trust.pCatalog;
        call.sizeRight = call.sizeRight && member.cbStruct == sizeof(WINTRUST_CATALOG_INFO);
        call.filePath = member.pcwszMemberFilePath != nullptr ? member.pcwszMemberFilePath : L"";
        call.fileHandleGiven = member.hMemberFile != nullptr && member.hMemberFile != INVALID_HANDLE_VALUE;
        call.catalogPath = member.pcwszCatalogFilePath != nullptr ? member.pcwszCatalogFilePath : L"";
        call.memberTag = member.pcwszMemberTag != nullptr ? member.pcwszMemberTag : L"";
        // The hash is copied only when its pointer is non-null, taking cbCalculatedFileHash bytes.
        if (member.pbCalculatedFileHash != nullptr) {
            call.memberHash.assign(member.pbCalculatedFileHash,
                                   member.pbCalculatedFileHash + member.cbCalculatedFileHash);
        }
        call.adminGiven = member.hCatAdmin != nullptr;
        // Catalogs match by exact path; when two share a path, the one added first wins.
        const auto catalog = std::find_if(m_catalogs.begin(), m_catalogs.end(),
                                          [&](const NamedCatalog& c) { return c.path == call.catalogPath; });
        if (catalog == m_catalogs.end()) {
            status = CRYPT_E_FILE_ERROR;
        } else {
            const bool member_ = std::find(catalog->catalog.members.begin(), catalog->catalog.members.end(),
                                           call.memberHash) != catalog->catalog.members.end();
            // The tag must equal the uppercase hex of the hash, so the hash {0x01, 0xAB} needs
            // L"01AB", and L"01ab" fails.
            const bool tagged = call.memberTag ==
                                UpperHex(call.memberHash.data(), static_cast<DWORD>(call.memberHash.size()));
            // A hash missing from the catalog or a wrong tag gives TRUST_E_NOSIGNATURE, whatever
            // verdict the catalog holds.
            status = member_ && tagged ? catalog->catalog.status : TRUST_E_NOSIGNATURE;
        }
    }
    // A verify hands out a state handle whatever its status, including failures. After 1024
    // states, no handle is set and hWVTStateData is left unchanged. Indices are never reused.
    if (trust.dwStateAction == WTD_STATEACTION_VERIFY && m_statesMade < m_stateTags.size()) {
        m_stateOpen[m_statesMade] = true;
        trust.hWVTStateData = HandleAt<HANDLE>(m_stateTags, m_statesMade++);
        ++m_openStates;
    }
    return status;
}

BOOL CFakeTrust::AcquireContext(HCATADMIN* admin, bool second, LPCWSTR hashAlgorithm, DWORD& error)
{
    m_calls.emplace_back(second ? "CryptCATAdminAcquireContext2" : "CryptCATAdminAcquireContext");
    // These checks run before *admin is cleared, so on these failures the caller's value is
    // untouched.
    if (admin == nullptr || m_admins.size() >= m_adminTags.size()) {
        error = ERROR_INVALID_PARAMETER;
        return FALSE;
    }
    *admin = nullptr;
    // FirstOnly and WineStubs both reject the second call, leaving *admin null.
    if (second && m_catalogCalls != CatalogCalls::Both) {
        error = ERROR_CALL_NOT_IMPLEMENTED;
        return FALSE;
    }
    if (m_adminError != ERROR_SUCCESS) {
        error = m_adminError;
        return FALSE;
    }
    bool sha256 = false;
    // The algorithm name is read only by the second call, and null keeps SHA-1. Names compare
    // exactly and case-sensitively, so L"sha256" is rejected.
    if (second && hashAlgorithm != nullptr) {
        const std::wstring name(hashAlgorithm);
        if (name == L"SHA256") {
            sha256 = true;
        } else if (name != L"SHA1") {
            error = ERROR_INVALID_PARAMETER;
            return FALSE;
        }
    }
    // The admin's index in m_admins is its handle's offset in m_adminTags.
    m_admins.push_back({sha256});
    *admin = HandleAt<HCATADMIN>(m_adminTags, m_admins.size() - 1);
    return TRUE;
}

BOOL CFakeTrust::CalcHash(bool second, HCATADMIN admin, HANDLE file, DWORD* hashSize, BYTE* hash, DWORD& error)
{
    m_calls.emplace_back(second ? "CryptCATAdminCalcHashFromFileHandle2" : "CryptCATAdminCalcHashFromFileHandle");
    if (second && m_catalogCalls != CatalogCalls::Both) {
        error = ERROR_CALL_NOT_IMPLEMENTED;
        return FALSE;
    }
    const OpenFile* opened = FileOf(file);
    // The first call never looks at the admin, so it always hashes with SHA-1, because context
    // stays null.
    const Admin* context = second ? AdminOf(admin) : nullptr;
    // A bad file or admin handle is reported before a null hashSize is.
    if (opened == nullptr || (second && context == nullptr)) {
        error = ERROR_INVALID_HANDLE;
        return FALSE;
    }
    if (hashSize == nullptr) {
        error = ERROR_INVALID_PARAMETER;
        return FALSE;
    }
    const std::vector<BYTE> value = HashOf(opened->path, context != nullptr && context->sha256);
    // A null or too-small buffer sets *hashSize to the needed length. For example, *hashSize 20
    // with a SHA-256 admin becomes 32, and the call fails with ERROR_INSUFFICIENT_BUFFER.
    if (hash == nullptr || *hashSize < value.size()) {
        *hashSize = static_cast<DWORD>(value.size());
        // The one exception is a size query through the first call under WineStubs, which
        // succeeds.
        if (hash == nullptr && !second && m_catalogCalls == CatalogCalls::WineStubs) {
            return TRUE;
        }
        error = ERROR_INSUFFICIENT_BUFFER;
        return FALSE;
    }
    std::memcpy(hash, value.data(), value.size());
    *hashSize = static_cast<DWORD>(value.size());
    return TRUE;
}

HCATINFO CFakeTrust::EnumCatalogFromHash(HCATADMIN admin, BYTE* hash, DWORD hashSize, HCATINFO* previous,
                                         DWORD& error)
{
    m_calls.emplace_back("CryptCATAdminEnumCatalogFromHash");
    Admin* context = AdminOf(admin);
    if (context == nullptr) {
        error = ERROR_INVALID_HANDLE;
        return nullptr;
    }
    // Going on from a catalog found before is never asked for.
    if (hash == nullptr || (previous != nullptr && *previous != nullptr) ||
        m_catalogInfos.size() >= m_infoTags.size()) {
        error = ERROR_INVALID_PARAMETER;
        return nullptr;
    }
    // Members are compared as whole vectors, so a hash must match both in bytes and in length.
    const std::vector<BYTE> wanted(hash, hash + hashSize);
    // The first catalog, in the order they were added, that holds the hash wins.
    for (std::size_t i = 0; i < m_catalogs.size(); ++i) {
        const auto& members = m_catalogs[i].catalog.members;
        if (std::find(members.begin(), members.end(), wanted) != members.end()) {
            // The owning admin is stored as its index in m_admins, so ReleaseCatalogContext can
            // check that the info and the admin belong together.
            m_catalogInfos.push_back({static_cast<std::size_t>(context - m_admins.data()), i});
            return HandleAt<HCATINFO>(m_infoTags, m_catalogInfos.size() - 1);
        }
    }
    // No catalog found uses no info slot.
    error = ERROR_NOT_FOUND;
    return nullptr;
}

BOOL CFakeTrust::CatalogInfoFromContext(HCATINFO info, CATALOG_INFO* catalog, DWORD& error)
{
    m_calls.emplace_back("CryptCATCatalogInfoFromContext");
    std::size_t index = 0;
    if (!IndexOf(m_infoTags, info, m_catalogInfos.size(), index) || !m_catalogInfos[index].open) {
        error = ERROR_INVALID_HANDLE;
        return FALSE;
    }
    // cbStruct must equal sizeof(CATALOG_INFO) exactly.
    if (catalog == nullptr || catalog->cbStruct != sizeof(CATALOG_INFO)) {
        error = ERROR_INVALID_PARAMETER;
        return FALSE;
    }
    const std::wstring& path = m_catalogs[m_catalogInfos[index].catalog].path;
    // The path is cut to MAX_PATH - 1 characters so the terminator fits; a 300-character path
    // copies 259.
    const std::size_t length = std::min<std::size_t>(path.size(), MAX_PATH - 1);
    std::copy_n(path.begin(), length, catalog->wszCatalogFile);
    catalog->wszCatalogFile[length] = L'\0';
    return TRUE;
}

BOOL CFakeTrust::ReleaseCatalogContext(HCATADMIN admin, HCATINFO info, DWORD& error)
{
    m_calls.emplace_back("CryptCATAdminReleaseCatalogContext");
    Admin* context = AdminOf(admin);
    std::size_t index = 0;
    // The info must still be open and must have been made under this same admin. With any other
    // admin, the call fails and the info stays open.
    if (context == nullptr || !IndexOf(m_infoTags, info, m_catalogInfos.size(), index) ||
        !m_catalogInfos[index].open ||
        m_catalogInfos[index].admin != static_cast<std::size_t>(context - m_admins.data())) {
        error = ERROR_INVALID_HANDLE;
        return FALSE;
    }
    m_catalogInfos[index].open = false;
    return TRUE;
}

BOOL CFakeTrust::ReleaseContext(HCATADMIN admin, DWORD& error)
{
    m_calls.emplace_back("CryptCATAdminReleaseContext");
    Admin* context = AdminOf(admin);
    if (context == nullptr) {
        error = ERROR_INVALID_HANDLE;
        return FALSE;
    }
    // Only the admin's own flag is cleared; catalog infos made under it stay counted as open.
    context->open = false;
    return TRUE;
}

bool CFakeTrust::SignerName(LPCWSTR signedFile, std::wstring& name)
{
    m_calls.emplace_back("SignerName");
    name.clear();
    // A null name is treated as an empty path and is still recorded in SignerQueries.
    const std::wstring path = signedFile != nullptr ? signedFile : L"";
    m_signerQueries.push_back(path);
    const auto file = m_files.find(path);
    if (file != m_files.end()) {
        name = file->second.signer;
    }
    // A catalog with this path overrides a file's signer, and the last matching catalog wins.
    for (const NamedCatalog& catalog : m_catalogs) {
        if (catalog.path == path) {
            name = catalog.catalog.signer;
        }
    }
    // Succeeds only when a non-empty name was found.
    return !name.empty();
}

}  // namespace sys
