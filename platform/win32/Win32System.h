// SPDX-License-Identifier: GPL-2.0-or-later
// The real system on Windows: every call is the platform's own. LoadLibraryW and
// GetProcAddress hand out the real libraries and functions, so what the engine binds
// by name (psapi.dll, kernel32's Toolhelp, ntdll's native query) is called directly.
//
// Each family of calls is a section here with its own file in this folder
// (Win32CoreCalls.cpp, Win32ProcessCalls.cpp, ...). A new family joins the system
// interface in platform/ as one more base of CSystem and gets its section and file
// here; nothing of the other families changes.
#pragma once

#include "platform/System.h"

namespace sys {

class CWin32System : public CSystem {
public:
    CWin32System() = default;
    ~CWin32System() override = default;

    // --- core: libraries, errors, handles, the program and its user, text ---
    HMODULE LoadLibraryW(LPCWSTR name) override;
    HMODULE GetModuleHandleW(LPCWSTR name) override;
    BOOL FreeLibrary(HMODULE module) override;
    FARPROC GetProcAddress(HMODULE module, LPCSTR name) override;
    DWORD GetLastError() override;
    void SetLastError(DWORD error) override;
    BOOL CloseHandle(HANDLE handle) override;
    DWORD GetCurrentProcessId() override;
    LPCWSTR GetCommandLineW() override;
    DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size) override;
    DWORD GetLongPathNameW(LPCWSTR shortPath, LPWSTR longPath, DWORD size) override;
    BOOL GetUserNameW(LPWSTR buffer, LPDWORD size) override;
    BOOL GetVersionExW(LPOSVERSIONINFOW info) override;
    LANGID GetUserDefaultLangID() override;
    // The user's ANSI code page (CP_ACP), without conversion flags: a character the
    // code page lacks becomes its default character.

    // --- processes: PSAPI, Toolhelp, an open process and what it tells ---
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

    // --- version resources (version.dll) ---
    DWORD GetFileVersionInfoSizeW(LPCWSTR fileName, LPDWORD handle) override;
    BOOL GetFileVersionInfoW(LPCWSTR fileName, DWORD handle, DWORD size, LPVOID data) override;
    BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* value, PUINT length) override;

    // --- services and drivers: the service control manager ---
    SC_HANDLE OpenSCManagerW(LPCWSTR machineName, LPCWSTR databaseName, DWORD access) override;
    BOOL EnumServicesStatusExW(SC_HANDLE manager, SC_ENUM_TYPE infoLevel, DWORD serviceType, DWORD serviceState,
                               BYTE* services, DWORD bufferSize, LPDWORD bytesNeeded, LPDWORD servicesReturned,
                               LPDWORD resumeHandle, LPCWSTR groupName) override;
    BOOL CloseServiceHandle(SC_HANDLE handle) override;
    SC_HANDLE OpenServiceW(SC_HANDLE manager, LPCWSTR serviceName, DWORD access) override;
    BOOL QueryServiceConfigW(SC_HANDLE service, LPQUERY_SERVICE_CONFIGW config, DWORD bufferSize,
                             LPDWORD bytesNeeded) override;

    // --- COM: the apartment and the creation of objects, the firewall manager's too ---
    HRESULT CoInitialize(LPVOID reserved) override;
    HRESULT CoCreateInstance(REFCLSID classId, LPUNKNOWN outer, DWORD context, REFIID riid, LPVOID* object) override;
    void CoUninitialize() override;

    // --- Security Center: WMI's root\SecurityCenter2; Defender's root\Microsoft\Windows\Defender ---
    bool QuerySecurityProducts(SecurityProductKind kind, std::vector<SecurityProduct>& products) override;
    bool SecurityCenterAbsent() override;
    bool QueryDefenderStatus(DefenderStatus& status) override;

    // --- trust: the file, WinVerifyTrust, the catalog administrator, the signer ---
    HANDLE CreateFileW(LPCWSTR fileName, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                       DWORD disposition, DWORD flags, HANDLE templateFile) override;
    LONG WinVerifyTrust(HWND window, GUID* action, LPVOID data) override;
    BOOL CryptCATAdminAcquireContext(HCATADMIN* admin, const GUID* subsystem, DWORD flags) override;
    BOOL CryptCATAdminAcquireContext2(HCATADMIN* admin, const GUID* subsystem, LPCWSTR hashAlgorithm,
                                      PCCERT_STRONG_SIGN_PARA strongHashPolicy, DWORD flags) override;
    BOOL CryptCATAdminCalcHashFromFileHandle(HANDLE file, DWORD* hashSize, BYTE* hash, DWORD flags) override;
    BOOL CryptCATAdminCalcHashFromFileHandle2(HCATADMIN admin, HANDLE file, DWORD* hashSize, BYTE* hash,
                                              DWORD flags) override;
    HCATINFO CryptCATAdminEnumCatalogFromHash(HCATADMIN admin, BYTE* hash, DWORD hashSize, DWORD flags,
                                              HCATINFO* previous) override;
    BOOL CryptCATCatalogInfoFromContext(HCATINFO info, CATALOG_INFO* catalog, DWORD flags) override;
    BOOL CryptCATAdminReleaseCatalogContext(HCATADMIN admin, HCATINFO info, DWORD flags) override;
    BOOL CryptCATAdminReleaseContext(HCATADMIN admin, DWORD flags) override;
    bool SignerName(LPCWSTR signedFile, std::wstring& name) override;
};

// The Windows system; the programs install it at start.
CWin32System& NativeSystem();

}  // namespace sys
