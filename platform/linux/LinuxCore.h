// SPDX-License-Identifier: GPL-2.0-or-later
// The core calls on Linux: the program itself and its user, the environment, paths,
// the system version, the user's language and code page.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "platform/Types.h"
#include "sources/linux/system/AccountNames.h"
#include "text/LocaleCodePage.h"

namespace sys {

class CSystem;

class CLinuxCore {
public:
    explicit CLinuxCore(CSystem& system);

    DWORD GetCurrentProcessId();
    LPCWSTR GetCommandLineW();
    DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size);
    DWORD GetLongPathNameW(LPCWSTR shortPath, LPWSTR longPath, DWORD size);
    BOOL GetUserNameW(LPWSTR buffer, LPDWORD size);
    BOOL GetVersionExW(LPOSVERSIONINFOW info);
    LANGID GetUserDefaultLangID();

    CLocaleCodePage& CodePage() { return m_codePage; }
    // The account name of uid as the Win32 calls show it: uid 0 is the local system
    // account "SYSTEM", every other uid its passwd name.
    bool AccountName(uid_t uid, std::string& name);

private:
    CSystem& m_system;
    CLocaleCodePage m_codePage;
    CAccountNames m_accounts;
    std::once_flag m_commandLineOnce;
    std::wstring m_commandLine;
};

}  // namespace sys
