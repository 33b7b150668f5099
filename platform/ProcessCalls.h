// SPDX-License-Identifier: GPL-2.0-or-later
// Processes: the PSAPI and Toolhelp back ends, opening a process, and what the engine
// reads of an open process (its image, owner, times and memory counters).
#pragma once

#include "platform/Types.h"

namespace sys {

// The name under which PSAPI exports the function that lists a process's module
// handles: the platform's own name on Windows, ours elsewhere.
#ifdef _WIN32
inline constexpr char kModuleListFunction[] = "EnumProcessModules";
#else
// Elsewhere the name is the same as the KestroveModules declared below.
inline constexpr char kModuleListFunction[] = "KestroveModules";
#endif

// Each member is virtual, and its default fails with ERROR_CALL_NOT_IMPLEMENTED. A layer derives
// from this class and overrides what it can serve.
class CProcessCalls {
public:
    // A virtual destructor lets a layer held through a CProcessCalls pointer be destroyed with its
    // own destructor.
    virtual ~CProcessCalls() = default;

    // PSAPI. KestroveModules lists a process's module handles (the platform's
    // EnumProcessModules).
    virtual BOOL EnumProcesses(DWORD* processIds, DWORD bytes, DWORD* bytesReturned);
    // By default this fails without touching modules or bytesNeeded.
    virtual BOOL KestroveModules(HANDLE process, HMODULE* modules, DWORD bytes, DWORD* bytesNeeded);
    // Returns a length, with 0 on failure, rather than a BOOL.
    virtual DWORD GetModuleFileNameExW(HANDLE process, HMODULE module, LPWSTR fileName, DWORD size);
    virtual BOOL GetProcessMemoryInfo(HANDLE process, PPROCESS_MEMORY_COUNTERS counters, DWORD bytes);

    // Toolhelp.
    virtual HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD processId);
    // A First call begins a walk over a snapshot and Next calls continue it. By default both fail,
    // so no walk ever yields an entry.
    virtual BOOL Process32FirstW(HANDLE snapshot, LPPROCESSENTRY32W entry);
    virtual BOOL Process32NextW(HANDLE snapshot, LPPROCESSENTRY32W entry);
    virtual BOOL Module32FirstW(HANDLE snapshot, LPMODULEENTRY32W entry);
    virtual BOOL Module32NextW(HANDLE snapshot, LPMODULEENTRY32W entry);

    // Returns null on failure, whereas CreateToolhelp32Snapshot fails with INVALID_HANDLE_VALUE.
    virtual HANDLE OpenProcess(DWORD access, BOOL inheritHandle, DWORD processId);

    // The native query and the other process's memory.
    virtual NTSTATUS NtQueryInformationProcess(HANDLE process, PROCESSINFOCLASS infoClass, PVOID info,
                                               ULONG infoLength, PULONG returnLength);
    // By default this sets *bytesRead to 0 when the pointer is given, and then fails.
    virtual BOOL ReadProcessMemory(HANDLE process, LPCVOID address, LPVOID buffer, SIZE_T size,
                                   SIZE_T* bytesRead);

    // The owner.
    virtual BOOL OpenProcessToken(HANDLE process, DWORD access, PHANDLE token);
    // Together with OpenProcessToken and LookupAccountSidW this yields a process's owner; each one
    // fails by default.
    virtual BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS infoClass, LPVOID info,
                                     DWORD infoLength, PDWORD returnLength);
    virtual BOOL LookupAccountSidW(LPCWSTR systemName, PSID sid, LPWSTR name, LPDWORD nameSize,
                                   LPWSTR domain, LPDWORD domainSize, PSID_NAME_USE use);

    // By default none of the four FILETIME outputs is written.
    virtual BOOL GetProcessTimes(HANDLE process, LPFILETIME creation, LPFILETIME exit, LPFILETIME kernel,
                                 LPFILETIME user);
};

// Free functions with the platform's names and calling conventions, each forwarding to the same
// member of Current().
BOOL WINAPI EnumProcesses(DWORD* processIds, DWORD bytes, DWORD* bytesReturned);
BOOL WINAPI KestroveModules(HANDLE process, HMODULE* modules, DWORD bytes, DWORD* bytesNeeded);
DWORD WINAPI GetModuleFileNameExW(HANDLE process, HMODULE module, LPWSTR fileName, DWORD size);
BOOL WINAPI GetProcessMemoryInfo(HANDLE process, PPROCESS_MEMORY_COUNTERS counters, DWORD bytes);
HANDLE WINAPI CreateToolhelp32Snapshot(DWORD flags, DWORD processId);
BOOL WINAPI Process32FirstW(HANDLE snapshot, LPPROCESSENTRY32W entry);
BOOL WINAPI Process32NextW(HANDLE snapshot, LPPROCESSENTRY32W entry);
BOOL WINAPI Module32FirstW(HANDLE snapshot, LPMODULEENTRY32W entry);
BOOL WINAPI Module32NextW(HANDLE snapshot, LPMODULEENTRY32W entry);
HANDLE WINAPI OpenProcess(DWORD access, BOOL inheritHandle, DWORD processId);
// Uses NTAPI and returns the status straight from the member.
NTSTATUS NTAPI NtQueryInformationProcess(HANDLE process, PROCESSINFOCLASS infoClass, PVOID info,
                                         ULONG infoLength, PULONG returnLength);
BOOL WINAPI ReadProcessMemory(HANDLE process, LPCVOID address, LPVOID buffer, SIZE_T size, SIZE_T* bytesRead);
BOOL WINAPI OpenProcessToken(HANDLE process, DWORD access, PHANDLE token);
BOOL WINAPI GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS infoClass, LPVOID info,
                                DWORD infoLength, PDWORD returnLength);
BOOL WINAPI LookupAccountSidW(LPCWSTR systemName, PSID sid, LPWSTR name, LPDWORD nameSize, LPWSTR domain,
                              LPDWORD domainSize, PSID_NAME_USE use);
// Forwards the four output pointers unchanged.
BOOL WINAPI GetProcessTimes(HANDLE process, LPFILETIME creation, LPFILETIME exit, LPFILETIME kernel,
                            LPFILETIME user);

}  // namespace sys
