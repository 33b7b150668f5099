// SPDX-License-Identifier: GPL-2.0-or-later
// The core section of CWin32System: kernel32 and advapi32 as they are.
#include <string>

#include "platform/win32/Win32System.h"

namespace sys {

// Each member forwards to the Windows function of the same name; the :: qualifier reaches the
// global function rather than calling the member itself again.
HMODULE CWin32System::LoadLibraryW(LPCWSTR name) { return ::LoadLibraryW(name); }
HMODULE CWin32System::GetModuleHandleW(LPCWSTR name) { return ::GetModuleHandleW(name); }
BOOL CWin32System::FreeLibrary(HMODULE module) { return ::FreeLibrary(module); }
FARPROC CWin32System::GetProcAddress(HMODULE module, LPCSTR name) { return ::GetProcAddress(module, name); }
DWORD CWin32System::GetLastError() { return ::GetLastError(); }
void CWin32System::SetLastError(DWORD error) { ::SetLastError(error); }
BOOL CWin32System::CloseHandle(HANDLE handle) { return ::CloseHandle(handle); }
DWORD CWin32System::GetCurrentProcessId() { return ::GetCurrentProcessId(); }
LPCWSTR CWin32System::GetCommandLineW() { return ::GetCommandLineW(); }

// Returns the characters written without the terminator, or, when size is too small, the size
// needed including it, and 0 when the variable is missing.
DWORD CWin32System::GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size)
{
    return ::GetEnvironmentVariableW(name, buffer, size);
}

DWORD CWin32System::GetLongPathNameW(LPCWSTR shortPath, LPWSTR longPath, DWORD size)
{
    return ::GetLongPathNameW(shortPath, longPath, size);
}

// size goes in as room and comes back as a count of characters.
BOOL CWin32System::GetUserNameW(LPWSTR buffer, LPDWORD size) { return ::GetUserNameW(buffer, size); }
BOOL CWin32System::GetVersionExW(LPOSVERSIONINFOW info) { return ::GetVersionExW(info); }
LANGID CWin32System::GetUserDefaultLangID() { return ::GetUserDefaultLangID(); }

}  // namespace sys
