// SPDX-License-Identifier: GPL-2.0-or-later
// The fake's core and process calls, answered by its CFakeCore, the export table and
// CFakeProcesses.
#include "platform/fake/FakeSystem.h"

#include "platform/fake/Exports.h"

namespace sys {

// A null name fails before the table is read; a module found counts as one load in the core, and a
// missing one leaves ERROR_MOD_NOT_FOUND as set by TableLibrary.
HMODULE CFakeSystem::LoadLibraryW(LPCWSTR name)
{
    if (name == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // GetModuleHandleW shares this lookup, so both calls see the same libraries taken away.
    const HMODULE module = TableLibrary(name);
    if (module != nullptr) {
        m_core.Loaded(LibraryName(module));
    }
    return module;
}

// A null name returns nullptr without setting the last error.
HMODULE CFakeSystem::GetModuleHandleW(LPCWSTR name)
{
    // A handle of a library already loaded: no load to undo.
    return name == nullptr ? nullptr : TableLibrary(name);
}

// Both tests must pass: the export table knows the name, and the core still has the library the
// table maps it to; either failing gives ERROR_MOD_NOT_FOUND.
HMODULE CFakeSystem::TableLibrary(LPCWSTR name)
{
    const HMODULE module = KnownLibrary(name);
    if (module == nullptr || !m_core.HasLibrary(LibraryName(module))) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return module;
}

// Any handle the table names is accepted and counted as freed, whether or not it was loaded; an
// empty name marks a handle the table does not know.
BOOL CFakeSystem::FreeLibrary(HMODULE module)
{
    if (LibraryName(module).empty()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The core keeps the count; nothing here stops frees from outnumbering loads.
    m_core.Freed(LibraryName(module));
    return TRUE;
}

// A null function name is reported as ERROR_INVALID_HANDLE, like an unknown module.
FARPROC CFakeSystem::GetProcAddress(HMODULE module, LPCSTR name)
{
    // The name is looked up once and reused for both function checks.
    const std::wstring_view library = LibraryName(module);
    if (library.empty() || name == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    const FARPROC address = ExportedFunction(library, name);
    // The function must be in the export table and not taken away by the script; either miss gives
    // ERROR_PROC_NOT_FOUND, while the library check above comes first.
    if (address == nullptr || !m_core.HasFunction(library, name)) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return address;
}

// Each process call from here on forwards its arguments unchanged to the process fake and returns
// its result; no error is set in this file for them.
BOOL CFakeSystem::EnumProcesses(DWORD* processIds, DWORD bytes, DWORD* bytesReturned)
{
    return m_processes.EnumProcesses(processIds, bytes, bytesReturned);
}
BOOL CFakeSystem::KestroveModules(HANDLE process, HMODULE* modules, DWORD bytes, DWORD* bytesNeeded)
{
    return m_processes.KestroveModules(process, modules, bytes, bytesNeeded);
}
DWORD CFakeSystem::GetModuleFileNameExW(HANDLE process, HMODULE module, LPWSTR fileName, DWORD size)
{
    return m_processes.GetModuleFileNameExW(process, module, fileName, size);
}
BOOL CFakeSystem::GetProcessMemoryInfo(HANDLE process, PPROCESS_MEMORY_COUNTERS counters, DWORD bytes)
{
    return m_processes.GetProcessMemoryInfo(process, counters, bytes);
}
HANDLE CFakeSystem::CreateToolhelp32Snapshot(DWORD flags, DWORD processId)
{
    // Adds the core's process id, the same value GetCurrentProcessId returns.
    return m_processes.CreateToolhelp32Snapshot(flags, processId, m_core.CurrentProcessId());
}
BOOL CFakeSystem::Process32FirstW(HANDLE snapshot, LPPROCESSENTRY32W entry)
{
    return m_processes.Process32FirstW(snapshot, entry);
}
BOOL CFakeSystem::Process32NextW(HANDLE snapshot, LPPROCESSENTRY32W entry)
{
    return m_processes.Process32NextW(snapshot, entry);
}
BOOL CFakeSystem::Module32FirstW(HANDLE snapshot, LPMODULEENTRY32W entry)
{
    return m_processes.Module32FirstW(snapshot, entry);
}
BOOL CFakeSystem::Module32NextW(HANDLE snapshot, LPMODULEENTRY32W entry)
{
    return m_processes.Module32NextW(snapshot, entry);
}
HANDLE CFakeSystem::OpenProcess(DWORD access, BOOL inheritHandle, DWORD processId)
{
    return m_processes.OpenProcess(access, inheritHandle, processId);
}
NTSTATUS CFakeSystem::NtQueryInformationProcess(HANDLE process, PROCESSINFOCLASS infoClass, PVOID info,
                                                ULONG infoLength, PULONG returnLength)
{
    return m_processes.NtQueryInformationProcess(process, infoClass, info, infoLength, returnLength);
}
BOOL CFakeSystem::ReadProcessMemory(HANDLE process, LPCVOID address, LPVOID buffer, SIZE_T size, SIZE_T* bytesRead)
{
    return m_processes.ReadProcessMemory(process, address, buffer, size, bytesRead);
}
BOOL CFakeSystem::OpenProcessToken(HANDLE process, DWORD access, PHANDLE token)
{
    return m_processes.OpenProcessToken(process, access, token);
}
BOOL CFakeSystem::GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS infoClass, LPVOID info,
                                      DWORD infoLength, PDWORD returnLength)
{
    return m_processes.GetTokenInformation(token, infoClass, info, infoLength, returnLength);
}
BOOL CFakeSystem::LookupAccountSidW(LPCWSTR systemName, PSID sid, LPWSTR name, LPDWORD nameSize, LPWSTR domain,
                                    LPDWORD domainSize, PSID_NAME_USE use)
{
    return m_processes.LookupAccountSidW(systemName, sid, name, nameSize, domain, domainSize, use);
}
BOOL CFakeSystem::GetProcessTimes(HANDLE process, LPFILETIME creation, LPFILETIME exit, LPFILETIME kernel,
                                  LPFILETIME user)
{
    return m_processes.GetProcessTimes(process, creation, exit, kernel, user);
}

}  // namespace sys
