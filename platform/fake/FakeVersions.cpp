// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/fake/FakeVersions.h"

#include "formats/PeVersionResource.h"
#include "platform/VersionCalls.h"

namespace sys {

void CFakeVersions::SetFile(std::wstring path, std::vector<std::uint8_t> bytes)
{
    // Replaces any earlier entry for the path, whether file or raw resource. A file entry makes
    // Load run the PE parser on its bytes.
    m_entries[std::move(path)] = Entry{true, std::move(bytes)};
}

void CFakeVersions::SetVersionResource(std::wstring path, std::vector<std::uint8_t> resource)
{
    m_entries[std::move(path)] = Entry{false, std::move(resource)};
}

DWORD CFakeVersions::Load(LPCWSTR path, std::vector<std::uint8_t>& resource) const
{
    resource.clear();
    // Every non-null path is counted, even one that was never set. A null path is counted nowhere
    // and reads as a missing file.
    if (path != nullptr) {
        ++m_loads[path];
    }
    const auto found = path == nullptr ? m_entries.end() : m_entries.find(std::wstring_view(path));
    if (found == m_entries.end()) {
        return ERROR_FILE_NOT_FOUND;
    }
    // File entries are parsed again on each Load, and VersionCallError maps the parser's result to
    // an error. Raw resources are copied as they are.
    if (found->second.isFile) {
        return VersionCallError(FindPeVersionResource(found->second.bytes, resource));
    }
    resource = found->second.bytes;
    return ERROR_SUCCESS;
}

}  // namespace sys
