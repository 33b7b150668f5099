// SPDX-License-Identifier: GPL-2.0-or-later
// The fake's core: which libraries and functions exist, how often each library is
// loaded, the system version, and the program's own process, command line, user,
// environment and long path names.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "platform/Types.h"

namespace sys {

class CFakeCore {
public:
    // Takes a library, or one function of it, away. Names as LoadLibraryW takes them
    // ("PSAPI", "psapi.dll").
    void RemoveLibrary(std::wstring_view library);
    void RemoveFunction(std::wstring_view library, std::string_view function);
    bool HasLibrary(std::wstring_view canonicalName) const;
    bool HasFunction(std::wstring_view canonicalLibrary, std::string_view function) const;

    // Load counts: LoadLibraryW adds one, FreeLibrary takes one away. A FreeLibrary
    // without a load left to undo is counted as a bad free.
    void Loaded(std::wstring_view canonicalName);
    void Freed(std::wstring_view canonicalName);
    int LoadedLibraryCount() const;
    int BadFreeCount() const { return m_badFrees; }

    // The system version; 10.0.19045 unless set.
    void SetVersion(DWORD major, DWORD minor, DWORD build = 0);
    BOOL GetVersionExW(LPOSVERSIONINFOW info) const;

    void SetCurrentProcessId(DWORD id) { m_currentProcessId = id; }
    DWORD CurrentProcessId() const { return m_currentProcessId; }
    void SetCommandLine(std::wstring commandLine) { m_commandLine = std::move(commandLine); }
    LPCWSTR CommandLine() const { return m_commandLine.c_str(); }

    // The user name; GetUserNameW fails with ERROR_ACCESS_DENIED when none is set.
    void SetUserName(std::wstring name) { m_userName = std::move(name); m_hasUserName = true; }
    BOOL GetUserNameW(LPWSTR buffer, LPDWORD size) const;

    // Environment variables; names compare without regard to ASCII case.
    void SetEnvironmentVariable(std::wstring name, std::wstring value);
    DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size) const;

    // Long path names: a path set here maps to its long form; a path marked missing
    // fails with ERROR_FILE_NOT_FOUND; any other path is its own long form.
    void SetLongPathName(std::wstring shortPath, std::wstring longPath);
    void SetPathMissing(std::wstring path);
    DWORD GetLongPathNameW(LPCWSTR shortPath, LPWSTR longPath, DWORD size) const;

private:
    std::set<std::wstring, std::less<>> m_removedLibraries;
    std::set<std::pair<std::wstring, std::string>> m_removedFunctions;
    std::map<std::wstring, int, std::less<>> m_loads;
    int m_badFrees = 0;
    DWORD m_major = 10;
    DWORD m_minor = 0;
    DWORD m_build = 19045;
    DWORD m_currentProcessId = 4242;
    std::wstring m_commandLine = L"C:\\Program Files\\Kestrove\\kestrove.exe";
    std::wstring m_userName;
    bool m_hasUserName = false;
    std::map<std::wstring, std::wstring> m_environment;  // keys upper-cased
    std::map<std::wstring, std::wstring, std::less<>> m_longPaths;
    std::set<std::wstring, std::less<>> m_missingPaths;
};

}  // namespace sys
