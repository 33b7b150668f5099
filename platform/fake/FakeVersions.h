// SPDX-License-Identifier: GPL-2.0-or-later
// The fake's version resources: file contents on which the real PE parser runs, raw
// resources set directly, and the user's language.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/Types.h"

namespace sys {

class CFakeVersions {
public:
    // The content of a file; its version resource is what the PE parser finds in it.
    void SetFile(std::wstring path, std::vector<std::uint8_t> bytes);
    // A raw version resource for a file, as BuildVersionResource makes it.
    void SetVersionResource(std::wstring path, std::vector<std::uint8_t> resource);
    void SetUserLanguage(LANGID language) { m_userLanguage = language; }

    LANGID UserLanguage() const { return m_userLanguage; }

    // ERROR_SUCCESS with the resource, or the error the version calls report. A path
    // set by neither call is a missing file. Paths compare exactly.
    DWORD Load(LPCWSTR path, std::vector<std::uint8_t>& resource) const;

    // How many times the version calls have read the file at path.
    int LoadsOf(const std::wstring& path) const
    {
        const auto found = m_loads.find(path);
        return found == m_loads.end() ? 0 : found->second;
    }

private:
    struct Entry {
        bool isFile = false;
        std::vector<std::uint8_t> bytes;
    };

    std::map<std::wstring, Entry, std::less<>> m_entries;
    mutable std::map<std::wstring, int, std::less<>> m_loads;
    LANGID m_userLanguage = 0x0409;
};

}  // namespace sys
