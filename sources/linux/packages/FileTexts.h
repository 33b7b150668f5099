// SPDX-License-Identifier: GPL-2.0-or-later
// Company and description of a file on Linux: a PE file's own version resource, read
// in the translation chosen for the user's language (formats/VersionTexts.h); for any
// other file that was read and holds none (an ELF file, a script, a PE file without
// one), the texts of the package that owns it: dpkg's maintainer or rpm's vendor (else
// packager) as the company, the package's summary as the description. A file that
// cannot be read (missing, refused, not a regular file) has no texts.
//
// Each file is read once in a listing: a thousand processes of one program, and the
// same libraries in every process, ask for the same few files again and again.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "formats/VersionTexts.h"
#include "sources/linux/packages/PackageOwners.h"
#include "sources/linux/procfs/ProcessWalk.h"

namespace sys {

class CFileTextsReader : public procfs::CFileTexts {
public:
    // owners outlives the reader.
    explicit CFileTextsReader(CPackageOwners& owners);

    // Starts a listing for a user of that language (a Windows language id): every file
    // is read afresh.
    void BeginListing(std::uint16_t userLanguage);

    // The texts of the file at path (bytes, as the system names it).
    VersionTexts TextsOf(std::string_view path);
    void TextsOf(std::string_view path, std::wstring& company, std::wstring& description) override;

private:
    VersionTexts Read(const std::string& path);

    struct PathHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view path) const { return std::hash<std::string_view>()(path); }
    };

    CPackageOwners& m_owners;
    std::uint16_t m_language = 0x0409;
    std::unordered_map<std::string, VersionTexts, PathHash, std::equal_to<>> m_listed;
};

}  // namespace sys
