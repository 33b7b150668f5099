// SPDX-License-Identifier: GPL-2.0-or-later
// The real system on Linux. Each family of calls has its section; the work is done
// by the family's own files in this folder.
#pragma once

#include <memory>
#include <mutex>

#include "platform/System.h"
#include "platform/linux/LinuxVersions.h"

namespace sys {

class CLinuxCore;
class CLinuxProcesses;
class CLinuxServices;
class CLinuxFirewall;

class CLinuxSystem : public CSystem {
public:
    CLinuxSystem();
    // A system whose version calls ask the package databases given, and whose answers
    // for a path stand for a moment of versionsClock (tests).
    explicit CLinuxSystem(PackageSources packages, MillisecondClock versionsClock = MonotonicMilliseconds);
    ~CLinuxSystem() override;

    // --- core: libraries, errors, the program and its user, text ---
    BOOL CloseHandle(HANDLE handle) override;
    DWORD GetCurrentProcessId() override;
    LPCWSTR GetCommandLineW() override;
    DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size) override;
    DWORD GetLongPathNameW(LPCWSTR shortPath, LPWSTR longPath, DWORD size) override;
    BOOL GetUserNameW(LPWSTR buffer, LPDWORD size) override;
    BOOL GetVersionExW(LPOSVERSIONINFOW info) override;
    LANGID GetUserDefaultLangID() override;

private:
    CLinuxCore& Core();
    std::once_flag m_coreMade;
    std::unique_ptr<CLinuxCore> m_core;

public:

    // --- processes ---
    BOOL EnumProcesses(DWORD* processIds, DWORD bytes, DWORD* bytesReturned) override;
    BOOL KestroveModules(HANDLE process, HMODULE* modules, DWORD bytes, DWORD* bytesNeeded) override;
    DWORD GetModuleFileNameExW(HANDLE process, HMODULE module, LPWSTR fileName, DWORD size) override;
    BOOL GetProcessMemoryInfo(HANDLE process, PPROCESS_MEMORY_COUNTERS counters, DWORD bytes) override;
    HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD processId) override;
    BOOL Process32FirstW(HANDLE snapshot, LPPROCESSENTRY32W entry) override;
    BOOL Process32NextW(HANDLE snapshot, LPPROCESSENTRY32W entry) override;
    BOOL Module32FirstW(HANDLE snapshot, LPMODULEENTRY32W entry) override;
    BOOL Module32NextW(HANDLE snapshot, LPMODULEENTRY32W entry) override;
    HANDLE OpenProcess(DWORD access, BOOL inheritHandle, DWORD processId) override;
    NTSTATUS NtQueryInformationProcess(HANDLE process, PROCESSINFOCLASS infoClass, PVOID info, ULONG infoLength,
                                       PULONG returnLength) override;
    BOOL ReadProcessMemory(HANDLE process, LPCVOID address, LPVOID buffer, SIZE_T size, SIZE_T* bytesRead) override;
    BOOL OpenProcessToken(HANDLE process, DWORD access, PHANDLE token) override;
    BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS infoClass, LPVOID info, DWORD infoLength,
                             PDWORD returnLength) override;
    BOOL LookupAccountSidW(LPCWSTR systemName, PSID sid, LPWSTR name, LPDWORD nameSize, LPWSTR domain,
                           LPDWORD domainSize, PSID_NAME_USE use) override;
    BOOL GetProcessTimes(HANDLE process, LPFILETIME creation, LPFILETIME exit, LPFILETIME kernel,
                         LPFILETIME user) override;
    // Handles handed out and not closed yet (tests check that a walk closes all).
    std::size_t OpenHandleCount();

private:
    CLinuxProcesses& Processes();
    std::once_flag m_processesMade;
    std::unique_ptr<CLinuxProcesses> m_processes;

public:

    // --- version resources ---
    // Files parsed for their version resource rather than answered from the cache.
    std::size_t VersionParseCount() { return m_versions.ParseCount(); }
    // Whether a version call has read the package databases yet.
    bool PackagesLoaded() const { return m_versions.PackagesLoaded(); }

protected:
    DWORD LoadVersionResource(LPCWSTR fileName, std::vector<std::uint8_t>& resource) override
    {
        return m_versions.Load(fileName, resource);
    }

private:
    CLinuxVersions m_versions;

public:

    // --- services and drivers ---
    SC_HANDLE OpenSCManagerW(LPCWSTR machineName, LPCWSTR databaseName, DWORD access) override;
    BOOL EnumServicesStatusExW(SC_HANDLE manager, SC_ENUM_TYPE infoLevel, DWORD serviceType, DWORD serviceState,
                               BYTE* services, DWORD bufferSize, LPDWORD bytesNeeded, LPDWORD servicesReturned,
                               LPDWORD resumeHandle, LPCWSTR groupName) override;
    BOOL CloseServiceHandle(SC_HANDLE handle) override;

private:
    CLinuxServices& Services();
    std::once_flag m_servicesMade;
    std::unique_ptr<CLinuxServices> m_services;

public:
    // --- COM and the firewall ---
    HRESULT CoInitialize(LPVOID reserved) override;
    HRESULT CoCreateInstance(REFCLSID classId, LPUNKNOWN outer, DWORD context, REFIID riid, LPVOID* object) override;
    void CoUninitialize() override;
    FirewallName CheckedFirewall() override;

private:
    CLinuxFirewall& Firewall();
    std::once_flag m_firewallMade;
    std::unique_ptr<CLinuxFirewall> m_firewall;
};

// The Linux system, made on first use; the programs install it at start.
CLinuxSystem& NativeSystem();

}  // namespace sys
