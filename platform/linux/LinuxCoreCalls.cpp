// SPDX-License-Identifier: GPL-2.0-or-later
// The core section of CLinuxSystem, forwarding to CLinuxCore.
#include "platform/linux/LinuxCore.h"
#include "platform/linux/LinuxProcesses.h"
#include "platform/linux/LinuxSystem.h"

namespace sys {

// Builds the core on first use, once even when threads race for it; the process section takes
// Core() for its own construction, so either section may be reached first.
CLinuxCore& CLinuxSystem::Core()
{
    std::call_once(m_coreMade, [this] { m_core = std::make_unique<CLinuxCore>(*this); });
    return *m_core;
}

// Forwards to the process table, where snapshots, opened processes and tokens all live.
BOOL CLinuxSystem::CloseHandle(HANDLE handle)
{
    // Every handle these calls hand out is a process family one.
    return Processes().CloseHandle(handle);
}

// These calls only forward; each one builds the core first if no earlier call has.
DWORD CLinuxSystem::GetCurrentProcessId() { return Core().GetCurrentProcessId(); }
LPCWSTR CLinuxSystem::GetCommandLineW() { return Core().GetCommandLineW(); }
DWORD CLinuxSystem::GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size)
{
    return Core().GetEnvironmentVariableW(name, buffer, size);
}
DWORD CLinuxSystem::GetLongPathNameW(LPCWSTR shortPath, LPWSTR longPath, DWORD size)
{
    return Core().GetLongPathNameW(shortPath, longPath, size);
}
BOOL CLinuxSystem::GetUserNameW(LPWSTR buffer, LPDWORD size) { return Core().GetUserNameW(buffer, size); }
BOOL CLinuxSystem::GetVersionExW(LPOSVERSIONINFOW info) { return Core().GetVersionExW(info); }
LANGID CLinuxSystem::GetUserDefaultLangID() { return Core().GetUserDefaultLangID(); }

}  // namespace sys
