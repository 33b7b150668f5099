// SPDX-License-Identifier: GPL-2.0-or-later
// The process section of CWin32System: PSAPI, Toolhelp, ntdll and advapi32 as they are.
#include "platform/win32/Win32System.h"

namespace sys {

// bytes is a size in bytes, not a count of ids; a bytesReturned equal to bytes can mean the list
// was cut and a larger buffer is needed.
BOOL CWin32System::EnumProcesses(DWORD* processIds, DWORD bytes, DWORD* bytesReturned)
{
    return ::EnumProcesses(processIds, bytes, bytesReturned);
}

// Forwards to EnumProcessModules; bytesNeeded gives the bytes for all module handles, which can
// exceed bytes.
BOOL CWin32System::KestroveModules(HANDLE process, HMODULE* modules, DWORD bytes, DWORD* bytesNeeded)
{
    return ::EnumProcessModules(process, modules, bytes, bytesNeeded);
}

DWORD CWin32System::GetModuleFileNameExW(HANDLE process, HMODULE module, LPWSTR fileName, DWORD size)
{
    return ::GetModuleFileNameExW(process, module, fileName, size);
}

BOOL CWin32System::GetProcessMemoryInfo(HANDLE process, PPROCESS_MEMORY_COUNTERS counters, DWORD bytes)
{
    return ::GetProcessMemoryInfo(process, counters, bytes);
}

// Failure shows as INVALID_HANDLE_VALUE here, while OpenProcess below fails with a null handle.
HANDLE CWin32System::CreateToolhelp32Snapshot(DWORD flags, DWORD processId)
{
    return ::CreateToolhelp32Snapshot(flags, processId);
}

BOOL CWin32System::Process32FirstW(HANDLE snapshot, LPPROCESSENTRY32W entry) { return ::Process32FirstW(snapshot, entry); }
BOOL CWin32System::Process32NextW(HANDLE snapshot, LPPROCESSENTRY32W entry) { return ::Process32NextW(snapshot, entry); }
BOOL CWin32System::Module32FirstW(HANDLE snapshot, LPMODULEENTRY32W entry) { return ::Module32FirstW(snapshot, entry); }
BOOL CWin32System::Module32NextW(HANDLE snapshot, LPMODULEENTRY32W entry) { return ::Module32NextW(snapshot, entry); }

HANDLE CWin32System::OpenProcess(DWORD access, BOOL inheritHandle, DWORD processId)
{
    return ::OpenProcess(access, inheritHandle, processId);
}

// Gives an NTSTATUS rather than a BOOL; success is a value of 0 or above.
NTSTATUS CWin32System::NtQueryInformationProcess(HANDLE process, PROCESSINFOCLASS infoClass, PVOID info,
                                                 ULONG infoLength, PULONG returnLength)
{
    return ::NtQueryInformationProcess(process, infoClass, info, infoLength, returnLength);
}

// bytesRead tells how much was copied when the call stops partway through the range.
BOOL CWin32System::ReadProcessMemory(HANDLE process, LPCVOID address, LPVOID buffer, SIZE_T size, SIZE_T* bytesRead)
{
    return ::ReadProcessMemory(process, address, buffer, size, bytesRead);
}

BOOL CWin32System::OpenProcessToken(HANDLE process, DWORD access, PHANDLE token)
{
    return ::OpenProcessToken(process, access, token);
}

BOOL CWin32System::GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS infoClass, LPVOID info,
                                       DWORD infoLength, PDWORD returnLength)
{
    // With too small an infoLength the call fails and returnLength gives the size needed, the
    // usual way to size the buffer for a second call.
    return ::GetTokenInformation(token, infoClass, info, infoLength, returnLength);
}

BOOL CWin32System::LookupAccountSidW(LPCWSTR systemName, PSID sid, LPWSTR name, LPDWORD nameSize, LPWSTR domain,
                                     LPDWORD domainSize, PSID_NAME_USE use)
{
    // nameSize and domainSize go in as room and come back in characters; on a short buffer they
    // give the room needed.
    return ::LookupAccountSidW(systemName, sid, name, nameSize, domain, domainSize, use);
}

BOOL CWin32System::GetProcessTimes(HANDLE process, LPFILETIME creation, LPFILETIME exit, LPFILETIME kernel,
                                   LPFILETIME user)
{
    // All four are FILETIMEs in 100-nanosecond units; creation and exit are points in time, kernel
    // and user are spans of time.
    return ::GetProcessTimes(process, creation, exit, kernel, user);
}

}  // namespace sys
