// SPDX-License-Identifier: GPL-2.0-or-later
// Reads the company name and file description from a file's version resource, in the
// language block that suits the user best.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Types.h"

class CFileVersionInfo {
public:
    CFileVersionInfo();
    CFileVersionInfo(const CFileVersionInfo&) = delete;
    CFileVersionInfo& operator=(const CFileVersionInfo&) = delete;
    virtual ~CFileVersionInfo();

    virtual void Clear();

    // Non-zero when the version resource could be read; the object is cleared first
    // whatever the outcome.
    BOOL LoadFromFile(const wchar_t* path);

    std::wstring GetCompanyName() const { return m_companyName; }
    std::wstring GetFileDescription() const { return m_fileDescription; }
    const VS_FIXEDFILEINFO& GetFixedInfo() const { return m_fixedInfo; }

    // Finds the first entry of a translation array (tableSize bytes of 32-bit entries,
    // language in the low 16 bits) whose language is language, or, with primaryEnough,
    // failing that the first whose language has the same low byte. Only whole entries
    // count. Writes translation and returns non-zero when one is found.
    static BOOL FindTranslation(const void* table, std::size_t tableSize, LANGID language,
                                std::uint32_t& translation, BOOL primaryEnough);

private:
    VS_FIXEDFILEINFO m_fixedInfo;
    std::wstring m_companyName;
    std::wstring m_fileDescription;
};
