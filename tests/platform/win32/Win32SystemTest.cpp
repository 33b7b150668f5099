// SPDX-License-Identifier: GPL-2.0-or-later
// The Win32 system's calls on the live system, one family at a time: version
// resources through version.dll, the code page, the service control manager, COM with
// the firewall manager, and what the system says about the program and its user.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "engine/FileVersionInfo.h"
#include "engine/Kestrove.h"
#include "platform/System.h"
#include "platform/win32/Win32System.h"
#include "sources/windows/FirewallQuery.h"
#include "sources/windows/ServiceScan.h"
#include "tests/platform/win32/OpenHandles.h"
#include "text/CodePage.h"

namespace {

std::wstring Fixture(const char* name)
{
    const std::string path = std::string(KESTROVE_TEST_DATA) + "/pe/" + name;
    return std::wstring(path.begin(), path.end());
}

class Win32System : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GoogleTest keeps a handle for its per-thread trace stack from the first
        // SCOPED_TRACE on: made here, it is in the count before and after.
        { SCOPED_TRACE("warm-up"); }
        m_handlesBefore = Handles();
    }
    void TearDown() override { EXPECT_EQ(Handles(), m_handlesBefore); }

    static DWORD Handles() { return OpenHandleCount(); }

    sys::CScopedSystem m_scope{sys::NativeSystem()};
    DWORD m_handlesBefore = 0;
};

// The user here is English (0x0409), so the language choice is: English where the
// resource has it, then the neutral block, then the first one.
TEST_F(Win32System, VersionTextsComeThroughVersionDll)
{
    ASSERT_EQ(sys::GetUserDefaultLangID(), 0x0409);
    struct Case {
        const char* file;
        bool loads;
        const wchar_t* company;
        const wchar_t* description;
    };
    const Case cases[] = {
        {"english.exe", true, L"Example Corp", L"Example tool"},
        {"english-german.exe", true, L"Example Corp", L"Backup service"},
        {"neutral.dll", true, L"Example Corp", L"Scanner library"},
        {"german-french.exe", true, L"Beispiel GmbH", L"Firewall"},
        {"french.exe", true, L"Exemple SA", L""},
        {"pe32.exe", true, L"Example Corp", L"Example tool"},
        {"no-version.exe", false, L"", L""},
        {"plain.exe", false, L"", L""},
        {"missing.exe", false, L"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        CFileVersionInfo info;
        EXPECT_EQ(info.LoadFromFile(Fixture(c.file).c_str()) != 0, c.loads);
        EXPECT_EQ(info.GetCompanyName(), c.company);
        EXPECT_EQ(info.GetFileDescription(), c.description);
    }
}

TEST_F(Win32System, TheRootBlockOfAVersionResourceIsTheFixedInformation)
{
    const std::wstring path = Fixture("english.exe");
    DWORD handle = 1;
    const DWORD size = sys::GetFileVersionInfoSizeW(path.c_str(), &handle);
    ASSERT_GT(size, 0u);
    std::vector<std::uint8_t> block(size);
    ASSERT_TRUE(sys::GetFileVersionInfoW(path.c_str(), handle, size, block.data()));
    LPVOID value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(sys::VerQueryValueW(block.data(), L"\\", &value, &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    VS_FIXEDFILEINFO fixed;
    std::memcpy(&fixed, value, sizeof(fixed));
    EXPECT_EQ(fixed.dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed.dwFileVersionMS, 0x00010002u);
    EXPECT_EQ(fixed.dwFileVersionLS, 0x00030004u);
}

// The user's ANSI code page, here 1252: a character it has round-trips, one it lacks
// becomes its default character.
TEST_F(Win32System, TextCrossesToTheAnsiCodePage)
{
    ASSERT_EQ(::GetACP(), 1252u);
    EXPECT_EQ(sys::WideToCodePage(L"caf\u00e9 \u20ac"), "caf\xe9 \x80");
    EXPECT_EQ(sys::CodePageToWide("caf\xe9 \x80"), L"caf\u00e9 \u20ac");
    EXPECT_EQ(sys::WideToCodePage(L"\u4e2d"), "?");
    EXPECT_EQ(sys::WideToCodePage(L""), "");
}

// Two calls: the first, with room for one record and not its texts, learns the size;
// the second takes every service.
TEST_F(Win32System, ServicesAreListedThroughTheTwoCallProtocol)
{
    SC_HANDLE manager = sys::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ENUMERATE_SERVICE);
    ASSERT_NE(manager, nullptr) << sys::GetLastError();
    const DWORD type = SERVICE_WIN32 | SERVICE_FILE_SYSTEM_DRIVER | SERVICE_KERNEL_DRIVER;
    ENUM_SERVICE_STATUS_PROCESSW probe{};
    DWORD needed = 0;
    DWORD count = 0;
    DWORD resume = 0;
    EXPECT_FALSE(sys::EnumServicesStatusExW(manager, SC_ENUM_PROCESS_INFO, type, SERVICE_STATE_ALL,
                                            reinterpret_cast<BYTE*>(&probe), sizeof(probe), &needed, &count, &resume,
                                            nullptr));
    EXPECT_EQ(sys::GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA));
    ASSERT_GT(needed, sizeof(probe));
    std::vector<BYTE> buffer(needed + sizeof(probe));
    ASSERT_TRUE(sys::EnumServicesStatusExW(manager, SC_ENUM_PROCESS_INFO, type, SERVICE_STATE_ALL, buffer.data(),
                                           static_cast<DWORD>(buffer.size()), &needed, &count, &resume, nullptr))
        << sys::GetLastError();
    EXPECT_GT(count, 1u);
    EXPECT_TRUE(sys::CloseServiceHandle(manager));
}

// Every running service with a process of its own names a process that runs, and
// the listing shows the service under it.
TEST_F(Win32System, TheScanReportsTheHostProcessesOfRunningServices)
{
    ServiceList services;
    ScanServices(services);
    ASSERT_FALSE(services.empty());
    std::vector<DWORD> running;
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    ASSERT_NE(snapshot, INVALID_HANDLE_VALUE);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry)) {
        running.push_back(entry.th32ProcessID);
    }
    ::CloseHandle(snapshot);

    std::size_t hosted = 0;
    for (const ServiceEntry& service : services) {
        EXPECT_FALSE(service.name.empty());
        if (service.processId != 0) {
            ++hosted;
            EXPECT_NE(std::find(running.begin(), running.end(), service.processId), running.end())
                << std::string(service.name.begin(), service.name.end());
        }
    }
    EXPECT_GT(hosted, 0u);
}

// The firewall query creates the system's firewall manager through COM and answers
// on or off; it leaves the thread's COM as it found it.
TEST_F(Win32System, TheFirewallQueryGoesThroughTheRealComObjects)
{
    std::ostringstream messages;
    const int state = QueryFirewallState(messages);
    EXPECT_TRUE(state == 0 || state == 1) << state << " " << messages.str();
    EXPECT_EQ(messages.str(), "");
    // COM keeps state of its own (handles among it) from the first initialisation of a
    // process on; a second query must give back everything it took.
    m_handlesBefore = Handles();
    EXPECT_EQ(QueryFirewallState(messages), state);
    // Not initialised any more: a new initialisation is the first.
    EXPECT_EQ(::CoInitialize(nullptr), S_OK);
    ::CoUninitialize();
}

TEST_F(Win32System, TheSystemTellsItsVersionTheUserAndTheWindowsDirectory)
{
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof(version);
    ASSERT_TRUE(sys::GetVersionExW(&version));
    EXPECT_EQ(version.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
    EXPECT_GE(version.dwMajorVersion, 5u);

    wchar_t user[256] = {};
    DWORD size = 256;
    ASSERT_TRUE(sys::GetUserNameW(user, &size));
    EXPECT_GT(std::wcslen(user), 0u);

    wchar_t windir[MAX_PATH] = {};
    wchar_t windows[MAX_PATH] = {};
    ASSERT_GT(sys::GetEnvironmentVariableW(L"windir", windir, MAX_PATH), 0u);
    ASSERT_GT(::GetWindowsDirectoryW(windows, MAX_PATH), 0u);
    EXPECT_EQ(_wcsicmp(windir, windows), 0);

    EXPECT_EQ(sys::GetCurrentProcessId(), ::GetCurrentProcessId());
    EXPECT_EQ(std::wstring(sys::GetCommandLineW()), std::wstring(::GetCommandLineW()));
}

// The records the engine hands to the system carry their size as this build defines
// it; the system checks it.
TEST(Win32Records, SizesAreThoseOfTheBuild)
{
    EXPECT_EQ(sizeof(PROCESSENTRY32W), sizeof(void*) == 8 ? 568u : 556u);
    EXPECT_EQ(sizeof(MODULEENTRY32W), sizeof(void*) == 8 ? 1080u : 1064u);
    EXPECT_EQ(sizeof(PROCESS_MEMORY_COUNTERS), sizeof(void*) == 8 ? 72u : 40u);
    EXPECT_EQ(sizeof(ENUM_SERVICE_STATUS_PROCESSW), sizeof(void*) == 8 ? 56u : 44u);
}

// Bound by name from the real libraries, as the engine binds them.
TEST_F(Win32System, FunctionsAreBoundByTheirExportNames)
{
    HMODULE psapi = sys::LoadLibraryW(L"PSAPI");
    ASSERT_NE(psapi, nullptr);
    EXPECT_NE(sys::GetProcAddress(psapi, "EnumProcesses"), nullptr);
    EXPECT_NE(sys::GetProcAddress(psapi, sys::kModuleListFunction), nullptr);
    EXPECT_NE(sys::GetProcAddress(psapi, "GetModuleFileNameExW"), nullptr);
    EXPECT_EQ(sys::GetProcAddress(psapi, "KestroveModules"), nullptr);
    EXPECT_EQ(sys::GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    EXPECT_TRUE(sys::FreeLibrary(psapi));
    EXPECT_EQ(sys::LoadLibraryW(L"no-such-library-here"), nullptr);
    EXPECT_EQ(sys::GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    HMODULE ntdll = sys::GetModuleHandleW(L"ntdll.dll");
    ASSERT_NE(ntdll, nullptr);
    EXPECT_NE(sys::GetProcAddress(ntdll, "NtQueryInformationProcess"), nullptr);
}

}  // namespace
