// SPDX-License-Identifier: GPL-2.0-or-later
// A scriptable double of the system, for tests. A test fills it, installs it with
// sys::CScopedSystem, and the code under test cannot tell it from a real system.
// Each family of calls has its section: its script (what the test sets) and its
// overrides.
#pragma once

#include "platform/System.h"
#include "platform/fake/FakeCore.h"
#include "platform/fake/FakeFirewall.h"
#include "platform/fake/FakeProcesses.h"
#include "platform/fake/FakeSecurityCenter.h"
#include "platform/fake/FakeServices.h"
#include "platform/fake/FakeTrust.h"
#include "platform/fake/FakeVersions.h"

namespace sys {

// Every override hands its arguments to one member fake. The fakes share nothing, except that
// CloseHandle tries the trust fake before the process fake and CreateToolhelp32Snapshot takes the
// core's process id. Failures are reported through SetLastError.
class CFakeSystem : public CSystem {
public:
    CFakeSystem();
    // Virtual through CSystem, so deleting the fake through a CSystem pointer destroys every
    // member fake.
    ~CFakeSystem() override;

    // --- core: libraries, errors, the program and its user, text ---
    // Libraries and functions taken away, load counts, the system version, the
    // program's own id, command line, user, environment and long path names.
    CFakeCore& Core() { return m_core; }
    // Libraries and functions come from the export table (Exports.h), whose addresses
    // forward to the system in force, less what the script took away.
    HMODULE LoadLibraryW(LPCWSTR name) override;
    HMODULE GetModuleHandleW(LPCWSTR name) override;
    BOOL FreeLibrary(HMODULE module) override;
    FARPROC GetProcAddress(HMODULE module, LPCSTR name) override;
    // A handle the trust fake owns is a file from CreateFileW and is closed there, with its error
    // set on failure; every other handle, valid or not, is judged by the process fake.
    BOOL CloseHandle(HANDLE handle) override
    {
        if (m_trust.OwnsFile(handle)) {
            DWORD error = ERROR_SUCCESS;
            const BOOL result = m_trust.CloseFile(handle, error);
            return TrustCallResult(result, error);
        }
        return m_processes.CloseHandle(handle);
    }
    // The same core id that CreateToolhelp32Snapshot passes to the process fake.
    DWORD GetCurrentProcessId() override { return m_core.CurrentProcessId(); }
    LPCWSTR GetCommandLineW() override { return m_core.CommandLine(); }
    // These core calls return whatever the core fake gives, with no error set here.
    DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size) override
    {
        return m_core.GetEnvironmentVariableW(name, buffer, size);
    }
    DWORD GetLongPathNameW(LPCWSTR shortPath, LPWSTR longPath, DWORD size) override
    {
        return m_core.GetLongPathNameW(shortPath, longPath, size);
    }
    BOOL GetUserNameW(LPWSTR buffer, LPDWORD size) override { return m_core.GetUserNameW(buffer, size); }
    BOOL GetVersionExW(LPOSVERSIONINFOW info) override { return m_core.GetVersionExW(info); }

private:
    // The table's library of that name, unless the script took it away.
    HMODULE TableLibrary(LPCWSTR name);

    // Members are built in declaration order across the sections, core first and trust last, and
    // are destroyed in reverse.
    CFakeCore m_core;

public:
    // --- processes ---
    // The processes, their handles and what fails (FakeProcesses.h).
    CFakeProcesses& Processes() { return m_processes; }
    // Each of these is defined to pass its arguments unchanged to the process fake and return its
    // result.
    BOOL EnumProcesses(DWORD* processIds, DWORD bytes, DWORD* bytesReturned) override;
    BOOL KestroveModules(HANDLE process, HMODULE* modules, DWORD bytes, DWORD* bytesNeeded) override;
    DWORD GetModuleFileNameExW(HANDLE process, HMODULE module, LPWSTR fileName, DWORD size) override;
    BOOL GetProcessMemoryInfo(HANDLE process, PPROCESS_MEMORY_COUNTERS counters, DWORD bytes) override;
    // The one process call that adds an argument: the core's current process id.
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

private:
    // Also receives every CloseHandle that the trust fake does not own.
    CFakeProcesses m_processes;

public:

    // --- version resources ---
    // SetFile: a file's content, read by the real PE parser; SetVersionResource: a raw
    // resource for a path. A path with neither is a missing file.
    void SetFile(std::wstring path, std::vector<std::uint8_t> bytes) { m_versions.SetFile(std::move(path), std::move(bytes)); }
    // Paths and bytes are taken by value and moved into the versions fake.
    void SetVersionResource(std::wstring path, std::vector<std::uint8_t> resource)
    {
        m_versions.SetVersionResource(std::move(path), std::move(resource));
    }
    void SetUserLanguage(LANGID language) { m_versions.SetUserLanguage(language); }  // default 0x0409
    int VersionLoadsOf(const std::wstring& path) const { return m_versions.LoadsOf(path); }
    // Answered from the versions fake, so SetUserLanguage changes it.
    LANGID GetUserDefaultLangID() override { return m_versions.UserLanguage(); }

protected:
    // Protected, so only CSystem and its derived classes call it; the versions fake fills
    // resource, and its DWORD is returned as is.
    DWORD LoadVersionResource(LPCWSTR fileName, std::vector<std::uint8_t>& resource) override
    {
        return m_versions.Load(fileName, resource);
    }

private:
    CFakeVersions m_versions;

public:

    // --- services and drivers ---
    CFakeServices& Services() { return m_services; }
    // Open nulls the handle before any failure, so a failed open returns nullptr with the error
    // left as the last error.
    SC_HANDLE OpenSCManagerW(LPCWSTR machineName, LPCWSTR databaseName, DWORD access) override
    {
        SC_HANDLE handle = nullptr;
        return ServiceCallResult(m_services.Open(machineName, databaseName, access, handle)) ? handle : nullptr;
    }
    // The output counts are written by the services fake; this wrapper only turns its error code
    // into TRUE or FALSE.
    BOOL EnumServicesStatusExW(SC_HANDLE manager, SC_ENUM_TYPE infoLevel, DWORD serviceType, DWORD serviceState,
                               BYTE* services, DWORD bufferSize, LPDWORD bytesNeeded, LPDWORD servicesReturned,
                               LPDWORD resumeHandle, LPCWSTR groupName) override
    {
        return ServiceCallResult(m_services.Enumerate(manager, infoLevel, serviceType, serviceState, services,
                                                      bufferSize, bytesNeeded, servicesReturned, resumeHandle,
                                                      groupName));
    }
    // Takes both service and manager handles; the services fake tells them apart by address.
    BOOL CloseServiceHandle(SC_HANDLE handle) override { return ServiceCallResult(m_services.Close(handle)); }
    // As with the manager, a failed open yields nullptr and the last error, and the attempt is
    // still recorded in ServiceHandles().
    SC_HANDLE OpenServiceW(SC_HANDLE manager, LPCWSTR serviceName, DWORD access) override
    {
        SC_HANDLE handle = nullptr;
        return ServiceCallResult(m_services.OpenService(manager, serviceName, access, handle)) ? handle : nullptr;
    }
    BOOL QueryServiceConfigW(SC_HANDLE service, LPQUERY_SERVICE_CONFIGW config, DWORD bufferSize,
                             LPDWORD bytesNeeded) override
    {
        return ServiceCallResult(m_services.QueryConfig(service, config, bufferSize, bytesNeeded));
    }

private:
    // A failing call leaves its error as the last error.
    BOOL ServiceCallResult(DWORD error)
    {
        // On success the last error is not reset, so it keeps whatever an earlier call left.
        if (error != ERROR_SUCCESS) {
            SetLastError(error);
            return FALSE;
        }
        return TRUE;
    }
    CFakeServices m_services;

public:
    // --- COM and the firewall ---
    CFakeFirewall& Firewall() { return m_firewall; }
    // The COM calls go to the firewall fake; their HRESULTs pass through without touching the last
    // error.
    HRESULT CoInitialize(LPVOID reserved) override { return m_firewall.CoInitialize(reserved); }
    HRESULT CoCreateInstance(REFCLSID classId, LPUNKNOWN outer, DWORD context, REFIID riid, LPVOID* object) override
    {
        return m_firewall.CoCreateInstance(classId, outer, context, riid, object);
    }
    void CoUninitialize() override { m_firewall.CoUninitialize(); }

private:
    CFakeFirewall m_firewall;

public:
    // --- Security Center ---
    CFakeSecurityCenter& SecurityCenter() { return m_securityCenter; }
    // False means no answer for the kind, with products cleared; true with an empty list means
    // answered, none there.
    bool QuerySecurityProducts(SecurityProductKind kind, std::vector<SecurityProduct>& products) override
    {
        return m_securityCenter.Query(kind, products);
    }
    // True unless the test called SetNamespacePresent(true); each call is counted.
    bool SecurityCenterAbsent() override { return m_securityCenter.Absent(); }
    // Fails while the test has set no Defender status; counted either way.
    bool QueryDefenderStatus(DefenderStatus& status) override { return m_securityCenter.QueryDefender(status); }

private:
    CFakeSecurityCenter m_securityCenter;

public:
    // --- trust: files, WinVerifyTrust, catalogs, signers ---
    CFakeTrust& Trust() { return m_trust; }
    // Security attributes, flags and template are unnamed and ignored; only path, access, share
    // mode and disposition reach the trust fake.
    HANDLE CreateFileW(LPCWSTR fileName, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES, DWORD disposition,
                       DWORD, HANDLE) override
    {
        DWORD error = ERROR_SUCCESS;
        const HANDLE file = m_trust.CreateFileW(fileName, access, shareMode, disposition, error);
        // Only the invalid handle counts as failure here; a successful open leaves the last error
        // unchanged.
        if (file == INVALID_HANDLE_VALUE) {
            SetLastError(error);
        }
        return file;
    }
    // The window is ignored, and the trust fake's LONG is returned as is, with no last error set.
    LONG WinVerifyTrust(HWND, GUID* action, LPVOID data) override { return m_trust.WinVerifyTrust(action, data); }
    // Both acquire calls reach AcquireContext, and the flag tells it which one was made.
    BOOL CryptCATAdminAcquireContext(HCATADMIN* admin, const GUID*, DWORD) override
    {
        DWORD error = ERROR_SUCCESS;
        const BOOL result = m_trust.AcquireContext(admin, false, nullptr, error);
        return TrustCallResult(result, error);
    }
    // Only this variant passes a hash algorithm; the GUID, strong-sign parameters and flags are
    // ignored.
    BOOL CryptCATAdminAcquireContext2(HCATADMIN* admin, const GUID*, LPCWSTR hashAlgorithm, PCCERT_STRONG_SIGN_PARA,
                                      DWORD) override
    {
        DWORD error = ERROR_SUCCESS;
        const BOOL result = m_trust.AcquireContext(admin, true, hashAlgorithm, error);
        return TrustCallResult(result, error);
    }
    // The first variant has no context, so it passes false and a null admin; the second passes its
    // admin through.
    BOOL CryptCATAdminCalcHashFromFileHandle(HANDLE file, DWORD* hashSize, BYTE* hash, DWORD) override
    {
        DWORD error = ERROR_SUCCESS;
        const BOOL result = m_trust.CalcHash(false, nullptr, file, hashSize, hash, error);
        return TrustCallResult(result, error);
    }
    BOOL CryptCATAdminCalcHashFromFileHandle2(HCATADMIN admin, HANDLE file, DWORD* hashSize, BYTE* hash,
                                              DWORD) override
    {
        DWORD error = ERROR_SUCCESS;
        const BOOL result = m_trust.CalcHash(true, admin, file, hashSize, hash, error);
        return TrustCallResult(result, error);
    }
    // A null context is the failure case and sets the last error; the flags are ignored, and
    // previous goes to the trust fake as given.
    HCATINFO CryptCATAdminEnumCatalogFromHash(HCATADMIN admin, BYTE* hash, DWORD hashSize, DWORD,
                                              HCATINFO* previous) override
    {
        DWORD error = ERROR_SUCCESS;
        const HCATINFO info = m_trust.EnumCatalogFromHash(admin, hash, hashSize, previous, error);
        if (info == nullptr) {
            SetLastError(error);
        }
        return info;
    }
    // Like the calls below, goes through TrustCallResult with the error the trust fake set.
    BOOL CryptCATCatalogInfoFromContext(HCATINFO info, CATALOG_INFO* catalog, DWORD) override
    {
        DWORD error = ERROR_SUCCESS;
        const BOOL result = m_trust.CatalogInfoFromContext(info, catalog, error);
        return TrustCallResult(result, error);
    }
    BOOL CryptCATAdminReleaseCatalogContext(HCATADMIN admin, HCATINFO info, DWORD) override
    {
        DWORD error = ERROR_SUCCESS;
        const BOOL result = m_trust.ReleaseCatalogContext(admin, info, error);
        return TrustCallResult(result, error);
    }
    BOOL CryptCATAdminReleaseContext(HCATADMIN admin, DWORD) override
    {
        DWORD error = ERROR_SUCCESS;
        const BOOL result = m_trust.ReleaseContext(admin, error);
        return TrustCallResult(result, error);
    }
    // A plain bool from the trust fake, with no last error set.
    bool SignerName(LPCWSTR signedFile, std::wstring& name) override { return m_trust.SignerName(signedFile, name); }

private:
    // A failing call leaves its error as the last error. The callers make the call
    // first: it is what sets error.
    BOOL TrustCallResult(BOOL result, DWORD error)
    {
        // The result is returned unchanged, and error is read only when the result is FALSE.
        if (!result) {
            SetLastError(error);
        }
        return result;
    }
    // Declared last, so built last and destroyed first.
    CFakeTrust m_trust;
};

}  // namespace sys
