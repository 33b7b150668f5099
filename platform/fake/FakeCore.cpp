// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/fake/FakeCore.h"

#include "text/AsciiCase.h"
#include "platform/fake/CallConventions.h"
#include "platform/fake/Exports.h"
#include "platform/System.h"

namespace sys {

// Holds the state of the fake system core and answers the calls that read it. The setters remove
// libraries and functions, set the version, user name and environment, and map or hide paths. The
// queries answer from that state and set the last error through sys::SetLastError when they fail.
// Removals are keyed by CanonicalLibraryName. Loaded and Freed keep a count per library, so a test
// can check that every load was freed.
void CFakeCore::RemoveLibrary(std::wstring_view library)
{
    m_removedLibraries.insert(CanonicalLibraryName(library));
}

void CFakeCore::RemoveFunction(std::wstring_view library, std::string_view function)
{
    m_removedFunctions.emplace(CanonicalLibraryName(library), std::string(function));
}

// The name is looked up as given, so it must already be canonical; any other spelling is reported
// present.
bool CFakeCore::HasLibrary(std::wstring_view canonicalName) const
{
    return m_removedLibraries.find(canonicalName) == m_removedLibraries.end();
}

bool CFakeCore::HasFunction(std::wstring_view canonicalLibrary, std::string_view function) const
{
    return m_removedFunctions.count({std::wstring(canonicalLibrary), std::string(function)}) == 0;
}

void CFakeCore::Loaded(std::wstring_view canonicalName)
{
    auto it = m_loads.find(canonicalName);
    if (it == m_loads.end()) {
        m_loads.emplace(std::wstring(canonicalName), 1);
    } else {
        ++it->second;
    }
}

// A free without an outstanding load is not applied but counted in m_badFrees, so no count goes
// below zero.
void CFakeCore::Freed(std::wstring_view canonicalName)
{
    auto it = m_loads.find(canonicalName);
    if (it == m_loads.end() || it->second == 0) {
        ++m_badFrees;
        return;
    }
    --it->second;
}

// For example, psapi loaded twice and freed once plus ntdll loaded once gives 2.
int CFakeCore::LoadedLibraryCount() const
{
    int count = 0;
    for (const auto& [name, loads] : m_loads) {
        count += loads;
    }
    return count;
}

void CFakeCore::SetVersion(DWORD major, DWORD minor, DWORD build)
{
    m_major = major;
    m_minor = minor;
    m_build = build;
}

BOOL CFakeCore::GetVersionExW(LPOSVERSIONINFOW info) const
{
    if (info == nullptr || !StatedSizeAccepted<OSVERSIONINFOW>(info->dwOSVersionInfoSize)) {
        sys::SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // Only these fields are written; dwOSVersionInfoSize keeps what the caller stated.
    info->dwMajorVersion = m_major;
    info->dwMinorVersion = m_minor;
    info->dwBuildNumber = m_build;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    info->szCSDVersion[0] = L'\0';
    return TRUE;
}

BOOL CFakeCore::GetUserNameW(LPWSTR buffer, LPDWORD size) const
{
    if (size == nullptr) {
        sys::SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!m_hasUserName) {
        sys::SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // Unlike most text calls the size counts the terminator both ways.
    const DWORD needed = static_cast<DWORD>(m_userName.size() + 1);
    // For a 3-character name, *size 3 fails and becomes 4, while *size 4 copies the name and stays
    // 4.
    if (!TextFits(m_userName, buffer, *size)) {
        *size = needed;
        sys::SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    CopyTextOut(m_userName, buffer, *size);
    *size = needed;
    return TRUE;
}

void CFakeCore::SetEnvironmentVariable(std::wstring name, std::wstring value)
{
    // Names are kept upper-cased so lookups ignore ASCII case, and setting a name again replaces
    // its value.
    m_environment[AsciiUpper(name)] = std::move(value);
}

DWORD CFakeCore::GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size) const
{
    if (name == nullptr) {
        sys::SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto it = m_environment.find(AsciiUpper(name));
    if (it == m_environment.end()) {
        sys::SetLastError(ERROR_ENVVAR_NOT_FOUND);
        return 0;
    }
    // A buffer that is too small gets the needed size back without a last error, since CopyTextOut
    // sets none.
    return CopyTextOut(it->second, buffer, size);
}

void CFakeCore::SetLongPathName(std::wstring shortPath, std::wstring longPath)
{
    m_longPaths[std::move(shortPath)] = std::move(longPath);
}

void CFakeCore::SetPathMissing(std::wstring path)
{
    m_missingPaths.insert(std::move(path));
}

DWORD CFakeCore::GetLongPathNameW(LPCWSTR shortPath, LPWSTR longPath, DWORD size) const
{
    if (shortPath == nullptr) {
        sys::SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::wstring_view path(shortPath);
    // Missing paths are checked first, so a path that is both mapped and missing is reported not
    // found. Paths are compared exactly, case included.
    if (m_missingPaths.find(path) != m_missingPaths.end()) {
        sys::SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    auto it = m_longPaths.find(path);
    // Copy first: the call may be asked to convert a path in place.
    const std::wstring result(it == m_longPaths.end() ? path : std::wstring_view(it->second));
    return CopyTextOut(result, longPath, size);
}

}  // namespace sys
