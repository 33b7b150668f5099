// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/CoreCalls.h"

#include "platform/System.h"

namespace sys {

namespace {

// One error value per thread, starting at ERROR_SUCCESS: SetLastError on one thread never changes
// what GetLastError returns on another.
thread_local DWORD t_lastError = ERROR_SUCCESS;

}  // namespace

// A system without libraries bound by name: every library is missing.
HMODULE CCoreCalls::LoadLibraryW(LPCWSTR)
{
    // The unqualified SetLastError inside a member is this class's virtual member, so a derived
    // system that overrides it also receives the errors these failing calls record.
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

HMODULE CCoreCalls::GetModuleHandleW(LPCWSTR)
{
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

// This system never hands out a module, so any module passed here is reported as an invalid
// handle.
BOOL CCoreCalls::FreeLibrary(HMODULE)
{
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

FARPROC CCoreCalls::GetProcAddress(HMODULE, LPCSTR)
{
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

DWORD CCoreCalls::GetLastError()
{
    return t_lastError;
}

// Writes the thread-local value directly.
void CCoreCalls::SetLastError(DWORD error)
{
    t_lastError = error;
}

BOOL CCoreCalls::CloseHandle(HANDLE)
{
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

DWORD CCoreCalls::GetCurrentProcessId()
{
    return 0;
}

LPCWSTR CCoreCalls::GetCommandLineW()
{
    // A string literal, so the pointer stays valid for the whole run and must not be written to or
    // freed.
    return L"";
}

// Returning 0 with an error set is the failure form of these size-returning calls; the buffer is
// left untouched, so callers must not read it.
DWORD CCoreCalls::GetEnvironmentVariableW(LPCWSTR, LPWSTR, DWORD)
{
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return 0;
}

DWORD CCoreCalls::GetLongPathNameW(LPCWSTR, LPWSTR, DWORD)
{
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return 0;
}

BOOL CCoreCalls::GetUserNameW(LPWSTR, LPDWORD)
{
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
}

BOOL CCoreCalls::GetVersionExW(LPOSVERSIONINFOW)
{
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
}

LANGID CCoreCalls::GetUserDefaultLangID()
{
    // A fixed language id, the same on every call, returned without setting any error.
    return 0x0409;
}

// The forwarding calls.

HMODULE WINAPI LoadLibraryW(LPCWSTR name) { return Current().LoadLibraryW(name); }
// Each forwarding call goes through the system in force, so replacing that system changes what
// every caller gets, all at once.
HMODULE WINAPI GetModuleHandleW(LPCWSTR name) { return Current().GetModuleHandleW(name); }
BOOL WINAPI FreeLibrary(HMODULE module) { return Current().FreeLibrary(module); }
FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR name) { return Current().GetProcAddress(module, name); }
DWORD WINAPI GetLastError() { return Current().GetLastError(); }
// This call also goes through the system in force, so the value lands wherever that system keeps
// it, which is not necessarily t_lastError.
void WINAPI SetLastError(DWORD error) { Current().SetLastError(error); }
BOOL WINAPI CloseHandle(HANDLE handle) { return Current().CloseHandle(handle); }
DWORD WINAPI GetCurrentProcessId() { return Current().GetCurrentProcessId(); }
LPCWSTR WINAPI GetCommandLineW() { return Current().GetCommandLineW(); }
DWORD WINAPI GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size)
{
    return Current().GetEnvironmentVariableW(name, buffer, size);
}
DWORD WINAPI GetLongPathNameW(LPCWSTR shortPath, LPWSTR longPath, DWORD size)
{
    return Current().GetLongPathNameW(shortPath, longPath, size);
}
BOOL WINAPI GetUserNameW(LPWSTR buffer, LPDWORD size) { return Current().GetUserNameW(buffer, size); }
BOOL WINAPI GetVersionExW(LPOSVERSIONINFOW info) { return Current().GetVersionExW(info); }
LANGID WINAPI GetUserDefaultLangID() { return Current().GetUserDefaultLangID(); }

}  // namespace sys
