// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ProcessCalls.h"

#include "platform/System.h"

namespace sys {

namespace {

// Records ERROR_CALL_NOT_IMPLEMENTED on Current() and returns FALSE, the failure value of most of
// these calls.
BOOL NotOffered()
{
    Current().SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
}

}  // namespace

// Every default below fails, so a derived class overrides only the calls it offers; the rest
// report the call as not implemented.
BOOL CProcessCalls::EnumProcesses(DWORD*, DWORD, DWORD*) { return NotOffered(); }
BOOL CProcessCalls::KestroveModules(HANDLE, HMODULE*, DWORD, DWORD*) { return NotOffered(); }
// FALSE converts to 0, the length that reports failure for this DWORD call.
DWORD CProcessCalls::GetModuleFileNameExW(HANDLE, HMODULE, LPWSTR, DWORD) { return NotOffered(); }
BOOL CProcessCalls::GetProcessMemoryInfo(HANDLE, PPROCESS_MEMORY_COUNTERS, DWORD) { return NotOffered(); }
// A snapshot's failure value is INVALID_HANDLE_VALUE, so the FALSE from NotOffered is dropped once
// the error is set.
HANDLE CProcessCalls::CreateToolhelp32Snapshot(DWORD, DWORD)
{
    NotOffered();
    return INVALID_HANDLE_VALUE;
}
BOOL CProcessCalls::Process32FirstW(HANDLE, LPPROCESSENTRY32W) { return NotOffered(); }
BOOL CProcessCalls::Process32NextW(HANDLE, LPPROCESSENTRY32W) { return NotOffered(); }
BOOL CProcessCalls::Module32FirstW(HANDLE, LPMODULEENTRY32W) { return NotOffered(); }
BOOL CProcessCalls::Module32NextW(HANDLE, LPMODULEENTRY32W) { return NotOffered(); }
// OpenProcess reports failure with a null handle instead.
HANDLE CProcessCalls::OpenProcess(DWORD, BOOL, DWORD)
{
    NotOffered();
    return nullptr;
}
// The native call reports only through its status and leaves the last error as it was.
NTSTATUS CProcessCalls::NtQueryInformationProcess(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG)
{
    // STATUS_NOT_IMPLEMENTED
    return static_cast<NTSTATUS>(0xC0000002u);
}
// The byte count is zeroed when given, so a caller reading it after the failure sees 0 copied.
BOOL CProcessCalls::ReadProcessMemory(HANDLE, LPCVOID, LPVOID, SIZE_T, SIZE_T* bytesRead)
{
    if (bytesRead != nullptr) {
        *bytesRead = 0;
    }
    return NotOffered();
}
// The owner lookup's calls all fail by default, so a caller cannot reach the account name without
// an override.
BOOL CProcessCalls::OpenProcessToken(HANDLE, DWORD, PHANDLE) { return NotOffered(); }
BOOL CProcessCalls::GetTokenInformation(HANDLE, TOKEN_INFORMATION_CLASS, LPVOID, DWORD, PDWORD)
{
    return NotOffered();
}
BOOL CProcessCalls::LookupAccountSidW(LPCWSTR, PSID, LPWSTR, LPDWORD, LPWSTR, LPDWORD, PSID_NAME_USE)
{
    return NotOffered();
}
// The default writes none of the four times.
BOOL CProcessCalls::GetProcessTimes(HANDLE, LPFILETIME, LPFILETIME, LPFILETIME, LPFILETIME)
{
    return NotOffered();
}

// The forwarding calls.

BOOL WINAPI EnumProcesses(DWORD* processIds, DWORD bytes, DWORD* bytesReturned)
{
    // Each free function passes its arguments unchanged to the member of the same name on
    // Current() and returns its result. The behaviour therefore comes from that object, failing as
    // above when it uses the defaults.
    return Current().EnumProcesses(processIds, bytes, bytesReturned);
}
BOOL WINAPI KestroveModules(HANDLE process, HMODULE* modules, DWORD bytes, DWORD* bytesNeeded)
{
    return Current().KestroveModules(process, modules, bytes, bytesNeeded);
}
DWORD WINAPI GetModuleFileNameExW(HANDLE process, HMODULE module, LPWSTR fileName, DWORD size)
{
    return Current().GetModuleFileNameExW(process, module, fileName, size);
}
BOOL WINAPI GetProcessMemoryInfo(HANDLE process, PPROCESS_MEMORY_COUNTERS counters, DWORD bytes)
{
    return Current().GetProcessMemoryInfo(process, counters, bytes);
}
HANDLE WINAPI CreateToolhelp32Snapshot(DWORD flags, DWORD processId)
{
    return Current().CreateToolhelp32Snapshot(flags, processId);
}
BOOL WINAPI Process32FirstW(HANDLE snapshot, LPPROCESSENTRY32W entry) { return Current().Process32FirstW(snapshot, entry); }
BOOL WINAPI Process32NextW(HANDLE snapshot, LPPROCESSENTRY32W entry) { return Current().Process32NextW(snapshot, entry); }
BOOL WINAPI Module32FirstW(HANDLE snapshot, LPMODULEENTRY32W entry) { return Current().Module32FirstW(snapshot, entry); }
BOOL WINAPI Module32NextW(HANDLE snapshot, LPMODULEENTRY32W entry) { return Current().Module32NextW(snapshot, entry); }
HANDLE WINAPI OpenProcess(DWORD access, BOOL inheritHandle, DWORD processId)
{
    return Current().OpenProcess(access, inheritHandle, processId);
}
// The status is returned as the member gives it, with no conversion to a last error.
NTSTATUS NTAPI NtQueryInformationProcess(HANDLE process, PROCESSINFOCLASS infoClass, PVOID info, ULONG infoLength,
                                         PULONG returnLength)
{
    return Current().NtQueryInformationProcess(process, infoClass, info, infoLength, returnLength);
}
// The bytesRead pointer is passed on as it is, so the member decides whether it is written.
BOOL WINAPI ReadProcessMemory(HANDLE process, LPCVOID address, LPVOID buffer, SIZE_T size, SIZE_T* bytesRead)
{
    return Current().ReadProcessMemory(process, address, buffer, size, bytesRead);
}
BOOL WINAPI OpenProcessToken(HANDLE process, DWORD access, PHANDLE token)
{
    return Current().OpenProcessToken(process, access, token);
}
BOOL WINAPI GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS infoClass, LPVOID info, DWORD infoLength,
                                PDWORD returnLength)
{
    return Current().GetTokenInformation(token, infoClass, info, infoLength, returnLength);
}
// All seven arguments, including the in/out sizes, reach the member untouched.
BOOL WINAPI LookupAccountSidW(LPCWSTR systemName, PSID sid, LPWSTR name, LPDWORD nameSize, LPWSTR domain,
                              LPDWORD domainSize, PSID_NAME_USE use)
{
    return Current().LookupAccountSidW(systemName, sid, name, nameSize, domain, domainSize, use);
}
// This is the last forwarder; like the others it adds no checks of its own.
BOOL WINAPI GetProcessTimes(HANDLE process, LPFILETIME creation, LPFILETIME exit, LPFILETIME kernel,
                            LPFILETIME user)
{
    return Current().GetProcessTimes(process, creation, exit, kernel, user);
}

}  // namespace sys
