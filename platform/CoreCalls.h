// SPDX-License-Identifier: GPL-2.0-or-later
// The system calls every part of the program may use: libraries bound by name, the
// last error, handles, and facts about the program itself and its user.
#pragma once

#include <string>
#include <string_view>

#include "platform/Types.h"

namespace sys {

class CCoreCalls {
public:
    virtual ~CCoreCalls() = default;

    // Libraries and functions bound by name.
    virtual HMODULE LoadLibraryW(LPCWSTR name);
    virtual HMODULE GetModuleHandleW(LPCWSTR name);
    virtual BOOL FreeLibrary(HMODULE module);
    virtual FARPROC GetProcAddress(HMODULE module, LPCSTR name);

    // The calling thread's last error.
    virtual DWORD GetLastError();
    virtual void SetLastError(DWORD error);

    // Closes any handle a call of this system handed out (process, snapshot, token).
    virtual BOOL CloseHandle(HANDLE handle);

    virtual DWORD GetCurrentProcessId();
    virtual LPCWSTR GetCommandLineW();
    virtual DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size);
    virtual DWORD GetLongPathNameW(LPCWSTR shortPath, LPWSTR longPath, DWORD size);
    virtual BOOL GetUserNameW(LPWSTR buffer, LPDWORD size);
    virtual BOOL GetVersionExW(LPOSVERSIONINFOW info);
    virtual LANGID GetUserDefaultLangID();
};

// The calls, forwarded to the system in force. Call them qualified (sys::OpenProcess):
// on Windows the system's own declarations of the same names are visible too.
HMODULE WINAPI LoadLibraryW(LPCWSTR name);
HMODULE WINAPI GetModuleHandleW(LPCWSTR name);
BOOL WINAPI FreeLibrary(HMODULE module);
FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR name);
DWORD WINAPI GetLastError();
void WINAPI SetLastError(DWORD error);
BOOL WINAPI CloseHandle(HANDLE handle);
DWORD WINAPI GetCurrentProcessId();
LPCWSTR WINAPI GetCommandLineW();
DWORD WINAPI GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size);
DWORD WINAPI GetLongPathNameW(LPCWSTR shortPath, LPWSTR longPath, DWORD size);
BOOL WINAPI GetUserNameW(LPWSTR buffer, LPDWORD size);
BOOL WINAPI GetVersionExW(LPOSVERSIONINFOW info);
LANGID WINAPI GetUserDefaultLangID();

}  // namespace sys
