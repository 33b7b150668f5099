// SPDX-License-Identifier: GPL-2.0-or-later
#include "engine/FileVersionInfo.h"

#include <cstring>
#include <cwchar>
#include <memory>
#include <new>

#include "text/LittleEndian.h"
#include "platform/System.h"

namespace {

// Each translation entry is four bytes, with the language in the low 16 bits and the code page in
// the high 16.
constexpr std::size_t kEntrySize = 4;

// Copies the bytes out first, so an entry at any offset is read byte by byte as little-endian,
// whatever the table's alignment.
std::uint32_t EntryAt(const void* table, std::size_t offset)
{
    std::uint8_t bytes[kEntrySize];
    std::memcpy(bytes, static_cast<const std::uint8_t*>(table) + offset, kEntrySize);
    return sys::ReadLe32(bytes);
}

// The value of a text query, up to its terminator; empty when it is not there.
bool QueryText(void* block, const std::wstring& path, std::wstring& text)
{
    LPVOID value = nullptr;
    UINT length = 0;
    if (!sys::VerQueryValueW(block, path.c_str(), &value, &length) || value == nullptr) {
        return false;
    }
    text = static_cast<const wchar_t*>(value);
    return true;
}

wchar_t HexDigit(unsigned value)
{
    // Upper-case digit for 0 to 15; 11 gives 'B'.
    return static_cast<wchar_t>(value < 10 ? L'0' + value : L'A' + (value - 10));
}

void AppendHex4(std::wstring& text, unsigned value)
{
    // Four digits, most significant first: 0x0409 appends "0409".
    for (int shift = 12; shift >= 0; shift -= 4) {
        text.push_back(HexDigit((value >> shift) & 0xF));
    }
}

}  // namespace

CFileVersionInfo::CFileVersionInfo() : m_fixedInfo{}
{
    // Qualified, so this class's Clear runs and not an override.
    CFileVersionInfo::Clear();
}

CFileVersionInfo::~CFileVersionInfo() = default;

void CFileVersionInfo::Clear()
{
    m_fixedInfo = VS_FIXEDFILEINFO{};
    m_companyName.clear();
    m_fileDescription.clear();
}

BOOL CFileVersionInfo::FindTranslation(const void* table, std::size_t tableSize, LANGID language,
                                       std::uint32_t& translation, BOOL primaryEnough)
{
    if (table == nullptr) {
        return FALSE;
    }
    // Whole entries only: a size that is not a multiple of four leaves a tail unread.
    const std::size_t end = tableSize - tableSize % kEntrySize;
    // With tableSize 10, end is 8, so two entries are read.
    for (std::size_t offset = 0; offset < end; offset += kEntrySize) {
        const std::uint32_t entry = EntryAt(table, offset);
        if ((entry & 0xFFFF) == language) {
            translation = entry;
            return TRUE;
        }
    }
    if (!primaryEnough) {
        return FALSE;
    }
    for (std::size_t offset = 0; offset < end; offset += kEntrySize) {
        const std::uint32_t entry = EntryAt(table, offset);
        // Only the low byte is compared: language 0x0809 matches an entry whose low 16 bits are
        // 0x0409.
        if ((entry & 0xFF) == (language & 0xFFu)) {
            translation = entry;
            return TRUE;
        }
    }
    return FALSE;
}

BOOL CFileVersionInfo::LoadFromFile(const wchar_t* path)
{
    Clear();
    if (path == nullptr) {
        return FALSE;
    }
    DWORD handle = 0;
    const DWORD size = sys::GetFileVersionInfoSizeW(path, &handle);
    if (size == 0) {
        return FALSE;
    }
    // The block holds pointers handed out by the queries; keep it aligned for them.
    std::unique_ptr<std::uint64_t[]> storage(new (std::nothrow) std::uint64_t[(size + 7) / 8]);
    if (!storage) {
        return FALSE;
    }
    void* block = storage.get();
    if (!sys::GetFileVersionInfoW(path, handle, size, block)) {
        return FALSE;
    }

    LPVOID value = nullptr;
    UINT length = 0;
    // The fixed info is copied only when its length matches exactly; otherwise it stays zeroed
    // from Clear.
    if (sys::VerQueryValueW(block, L"\\", &value, &length) && value != nullptr && length == sizeof(VS_FIXEDFILEINFO)) {
        std::memcpy(&m_fixedInfo, value, sizeof(VS_FIXEDFILEINFO));
    }

    // No translation value leaves the table empty, so no entry is chosen below.
    LPVOID table = nullptr;
    UINT tableSize = 0;
    if (!sys::VerQueryValueW(block, L"\\VarFileInfo\\Translation", &table, &tableSize) || table == nullptr) {
        table = nullptr;
        tableSize = 0;
    }

    std::uint32_t translation = 0;
    const LANGID user = sys::GetUserDefaultLangID();
    // Tried in order: the user's language exactly, then its low byte, then language 0, then
    // language 9, each of the last two also by low byte.
    bool chosen = FindTranslation(table, tableSize, user, translation, FALSE) ||
                  FindTranslation(table, tableSize, user, translation, TRUE) ||
                  FindTranslation(table, tableSize, 0, translation, TRUE) ||
                  FindTranslation(table, tableSize, 9, translation, TRUE);
    // When nothing matched, the table's first whole entry is used.
    if (!chosen && tableSize >= kEntrySize) {
        translation = EntryAt(table, 0);
        chosen = true;
    }
    if (!chosen) {
        // No language block to read the texts from.
        return TRUE;
    }

    // Language digits come before code page digits: translation 0x04B00409 gives
    // "\StringFileInfo\040904B0\".
    std::wstring prefix = L"\\StringFileInfo\\";
    AppendHex4(prefix, translation & 0xFFFF);
    AppendHex4(prefix, translation >> 16);
    prefix += L'\\';

    // A missing text leaves its member empty, as cleared at the start; the load still returns
    // TRUE.
    QueryText(block, prefix + L"CompanyName", m_companyName);
    QueryText(block, prefix + L"FileDescription", m_fileDescription);
    return TRUE;
}
