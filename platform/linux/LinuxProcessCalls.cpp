// SPDX-License-Identifier: GPL-2.0-or-later
// The processes section of CLinuxSystem, forwarding to CLinuxProcesses.
#include "platform/linux/LinuxCore.h"
#include "platform/linux/LinuxProcesses.h"
#include "platform/linux/LinuxSystem.h"

namespace sys {

CLinuxProcesses& CLinuxSystem::Processes()
{
    // Built once on first use; it is given the core, whose code page decodes names and whose
    // account names answer LookupAccountSidW.
    std::call_once(m_processesMade, [this] { m_processes = std::make_unique<CLinuxProcesses>(*this, Core()); });
    return *m_processes;
}

// Each call in this section only forwards, building the process section first if no earlier call
// has.
BOOL CLinuxSystem::EnumProcesses(DWORD* processIds, DWORD bytes, DWORD* bytesReturned)
{
    return Processes().EnumProcesses(processIds, bytes, bytesReturned);
}
// The module handles it hands out stand for indexes into the process's module list, the executable
// first.
BOOL CLinuxSystem::KestroveModules(HANDLE process, HMODULE* modules, DWORD bytes, DWORD* bytesNeeded)
{
    return Processes().KestroveModules(process, modules, bytes, bytesNeeded);
}
DWORD CLinuxSystem::GetModuleFileNameExW(HANDLE process, HMODULE module, LPWSTR fileName, DWORD size)
{
    return Processes().GetModuleFileNameExW(process, module, fileName, size);
}
BOOL CLinuxSystem::GetProcessMemoryInfo(HANDLE process, PPROCESS_MEMORY_COUNTERS counters, DWORD bytes)
{
    return Processes().GetProcessMemoryInfo(process, counters, bytes);
}
// Snapshot handles go into the same table as process and token handles, so CloseHandle in the core
// section closes them too.
HANDLE CLinuxSystem::CreateToolhelp32Snapshot(DWORD flags, DWORD processId)
{
    return Processes().CreateToolhelp32Snapshot(flags, processId);
}
BOOL CLinuxSystem::Process32FirstW(HANDLE snapshot, LPPROCESSENTRY32W entry)
{
    return Processes().Process32FirstW(snapshot, entry);
}
BOOL CLinuxSystem::Process32NextW(HANDLE snapshot, LPPROCESSENTRY32W entry)
{
    return Processes().Process32NextW(snapshot, entry);
}
BOOL CLinuxSystem::Module32FirstW(HANDLE snapshot, LPMODULEENTRY32W entry)
{
    return Processes().Module32FirstW(snapshot, entry);
}
BOOL CLinuxSystem::Module32NextW(HANDLE snapshot, LPMODULEENTRY32W entry)
{
    return Processes().Module32NextW(snapshot, entry);
}
// The handle is a number from the process table, never an object address; a closed one fails as an
// invalid handle.
HANDLE CLinuxSystem::OpenProcess(DWORD access, BOOL inheritHandle, DWORD processId)
{
    return Processes().OpenProcess(access, inheritHandle, processId);
}
NTSTATUS CLinuxSystem::NtQueryInformationProcess(HANDLE process, PROCESSINFOCLASS infoClass, PVOID info,
                                                 ULONG infoLength, PULONG returnLength)
{
    return Processes().NtQueryInformationProcess(process, infoClass, info, infoLength, returnLength);
}
BOOL CLinuxSystem::ReadProcessMemory(HANDLE process, LPCVOID address, LPVOID buffer, SIZE_T size, SIZE_T* bytesRead)
{
    return Processes().ReadProcessMemory(process, address, buffer, size, bytesRead);
}
// The token handle lives in the same table and is closed by the same CloseHandle.
BOOL CLinuxSystem::OpenProcessToken(HANDLE process, DWORD access, PHANDLE token)
{
    return Processes().OpenProcessToken(process, access, token);
}
BOOL CLinuxSystem::GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS infoClass, LPVOID info,
                                       DWORD infoLength, PDWORD returnLength)
{
    return Processes().GetTokenInformation(token, infoClass, info, infoLength, returnLength);
}
BOOL CLinuxSystem::LookupAccountSidW(LPCWSTR systemName, PSID sid, LPWSTR name, LPDWORD nameSize, LPWSTR domain,
                                     LPDWORD domainSize, PSID_NAME_USE use)
{
    return Processes().LookupAccountSidW(systemName, sid, name, nameSize, domain, domainSize, use);
}
BOOL CLinuxSystem::GetProcessTimes(HANDLE process, LPFILETIME creation, LPFILETIME exit, LPFILETIME kernel,
                                   LPFILETIME user)
{
    return Processes().GetProcessTimes(process, creation, exit, kernel, user);
}
// The number of snapshot, process and token handles not yet closed.
std::size_t CLinuxSystem::OpenHandleCount()
{
    return Processes().OpenHandles();
}

}  // namespace sys
