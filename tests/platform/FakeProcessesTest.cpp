// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/FunctionCast.h"
#include "platform/fake/FakeSystem.h"

namespace {

class FakeProcesses : public ::testing::Test {
protected:
    // m_scope is built from m_fake. Being declared after it, m_scope is constructed after the fake
    // and destroyed before it.
    FakeProcesses() : m_scope(m_fake) {}
    sys::CFakeSystem m_fake;

private:
    sys::CScopedSystem m_scope;
};

TEST_F(FakeProcesses, EnumProcessesFillsWhatFits)
{
    for (DWORD id : {4u, 8u, 12u}) {
        m_fake.Processes().Add(id, L"C:\\p.exe");
    }
    struct Case {
        DWORD bytes;
        DWORD returned;
    };
    // Each id takes 4 bytes. A buffer of 16 or 12 bytes holds all three ids (12 returned), 8 holds
    // two, 7 holds only one whole id (4) and 0 holds none. The call still succeeds when the buffer
    // is short.
    for (const Case& c : {Case{16, 12}, Case{12, 12}, Case{8, 8}, Case{7, 4}, Case{0, 0}}) {
        DWORD ids[4] = {};
        // returned starts at 99, so a call that left it untouched would fail the check.
        DWORD returned = 99;
        EXPECT_TRUE(sys::EnumProcesses(ids, c.bytes, &returned)) << c.bytes;
        EXPECT_EQ(returned, c.returned) << c.bytes;
        for (DWORD i = 0; i < c.returned / 4; ++i) {
            EXPECT_EQ(ids[i], 4 + 4 * i);
        }
    }
    // Once an enumeration error is set, the call fails and GetLastError reports that error.
    m_fake.Processes().SetEnumProcessesError(ERROR_ACCESS_DENIED);
    DWORD ids[4];
    DWORD returned = 0;
    EXPECT_FALSE(sys::EnumProcesses(ids, sizeof(ids), &returned));
    EXPECT_EQ(sys::GetLastError(), ERROR_ACCESS_DENIED);
}

TEST_F(FakeProcesses, HandlesAreCountedAndClosedOnce)
{
    m_fake.Processes().Add(4, L"C:\\p.exe");
    HANDLE process = sys::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, 4);
    HANDLE snapshot = sys::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    ASSERT_NE(process, nullptr);
    ASSERT_NE(snapshot, INVALID_HANDLE_VALUE);
    // The process handle and the snapshot handle are each counted as open.
    EXPECT_EQ(m_fake.Processes().OpenHandleCount(), 2u);
    EXPECT_TRUE(sys::CloseHandle(process));
    // Closing the same handle a second time fails with ERROR_INVALID_HANDLE and is counted as a
    // bad close.
    EXPECT_FALSE(sys::CloseHandle(process));
    EXPECT_EQ(sys::GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(m_fake.Processes().BadCloseCount(), 1);
    EXPECT_TRUE(sys::CloseHandle(snapshot));
    EXPECT_EQ(m_fake.Processes().OpenHandleCount(), 0u);

    // An id that was never added cannot be opened, and the fake reports ERROR_INVALID_PARAMETER.
    EXPECT_EQ(sys::OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, 77), nullptr);
    EXPECT_EQ(sys::GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(FakeProcesses, CallsCheckTheAccessAsked)
{
    m_fake.Processes().Add(4, L"C:\\p.exe");
    // This handle is opened without PROCESS_VM_READ, so both the module name lookup and the memory
    // read are refused.
    HANDLE limited = sys::OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, 4);
    ASSERT_NE(limited, nullptr);
    wchar_t name[16];
    EXPECT_EQ(sys::GetModuleFileNameExW(limited, nullptr, name, 16), 0u);
    EXPECT_EQ(sys::GetLastError(), ERROR_ACCESS_DENIED);
    std::uint8_t byte = 0;
    SIZE_T read = 7;
    EXPECT_FALSE(sys::ReadProcessMemory(limited, nullptr, &byte, 1, &read));
    // On failure read is set to 0, overwriting the 7 it started with.
    EXPECT_EQ(read, 0u);
    sys::CloseHandle(limited);
}

TEST_F(FakeProcesses, ModuleFileNameIsCutAndTerminated)
{
    m_fake.Processes().Add(4, L"C:\\0123456789.exe");
    HANDLE process = sys::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, 4);
    wchar_t name[8];
    // With room for 8 characters, the 17-character path is cut to 7 characters plus the
    // terminator, and the call returns 7.
    EXPECT_EQ(sys::GetModuleFileNameExW(process, sys::CFakeProcesses::ModuleHandle(0), name, 8), 7u);
    EXPECT_EQ(std::wstring(name), L"C:\\0123");
    // Only module 0 is answered here; index 1 gives 0.
    EXPECT_EQ(sys::GetModuleFileNameExW(process, sys::CFakeProcesses::ModuleHandle(1), name, 8), 0u);
    sys::CloseHandle(process);
}

TEST_F(FakeProcesses, SnapshotRecordsNeedTheirSizeSet)
{
    sys::FakeProcess& p = m_fake.Processes().Add(4, L"C:\\dir\\p.exe");
    p.parentId = 2;
    HANDLE snapshot = sys::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry = {};
    // The first record is refused with ERROR_BAD_LENGTH until dwSize holds the structure's size.
    EXPECT_FALSE(sys::Process32FirstW(snapshot, &entry));
    EXPECT_EQ(sys::GetLastError(), ERROR_BAD_LENGTH);
    entry.dwSize = sizeof(entry);
    ASSERT_TRUE(sys::Process32FirstW(snapshot, &entry));
    // szExeFile holds only the file name, without the directory from the path given to Add.
    EXPECT_EQ(std::wstring(entry.szExeFile), L"p.exe");
    EXPECT_EQ(entry.th32ParentProcessID, 2u);
    // Only one process was added, so the next record lies past the end.
    EXPECT_FALSE(sys::Process32NextW(snapshot, &entry));
    EXPECT_EQ(sys::GetLastError(), ERROR_NO_MORE_FILES);
    sys::CloseHandle(snapshot);
}

TEST_F(FakeProcesses, AccountLookupReportsTheSizesNeeded)
{
    sys::FakeProcess& p = m_fake.Processes().Add(4, L"C:\\p.exe");
    p.account = L"LOCAL SERVICE";
    HANDLE process = sys::OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, 4);
    HANDLE token = nullptr;
    ASSERT_TRUE(sys::OpenProcessToken(process, TOKEN_READ, &token));
    DWORD needed = 0;
    std::uint8_t small[4];
    // The call with a 4-byte buffer fails but writes the size needed, which the next call uses for
    // its buffer.
    EXPECT_FALSE(sys::GetTokenInformation(token, TokenUser, small, sizeof(small), &needed));
    EXPECT_EQ(sys::GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    std::vector<std::uint8_t> user(needed);
    ASSERT_TRUE(sys::GetTokenInformation(token, TokenUser, user.data(), needed, &needed));
    TOKEN_USER tokenUser;
    std::memcpy(&tokenUser, user.data(), sizeof(tokenUser));
    wchar_t name[32];
    wchar_t domain[32];
    // A nameSize of 8 is too small for "LOCAL SERVICE" (13 characters). The failed lookup sets
    // each size to the characters needed including the terminator: 14 for the name, and 13 for "NT
    // AUTHORITY" (12 characters). After success, nameSize becomes 13, the length without the
    // terminator.
    DWORD nameSize = 8;
    DWORD domainSize = 32;
    SID_NAME_USE use;
    EXPECT_FALSE(sys::LookupAccountSidW(nullptr, tokenUser.User.Sid, name, &nameSize, domain, &domainSize, &use));
    EXPECT_EQ(sys::GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(nameSize, 14u);
    EXPECT_EQ(domainSize, 13u);
    ASSERT_TRUE(sys::LookupAccountSidW(nullptr, tokenUser.User.Sid, name, &nameSize, domain, &domainSize, &use));
    EXPECT_EQ(std::wstring(name), L"LOCAL SERVICE");
    EXPECT_EQ(std::wstring(domain), L"NT AUTHORITY");
    EXPECT_EQ(nameSize, 13u);
    // The identifier lives in the caller's buffer, not in the fake.
    user.assign(user.size(), 0);
    EXPECT_FALSE(sys::LookupAccountSidW(nullptr, tokenUser.User.Sid, name, &nameSize, domain, &domainSize, &use));
    sys::CloseHandle(token);
    sys::CloseHandle(process);
    // With both the token and the process closed, no handle stays open.
    EXPECT_EQ(m_fake.Processes().OpenHandleCount(), 0u);
}

TEST_F(FakeProcesses, CoreScript)
{
    m_fake.Core().SetUserName(L"alice");
    m_fake.Core().SetEnvironmentVariable(L"windir", L"C:\\Windows");
    m_fake.Core().SetLongPathName(L"C:\\PROGRA~1\\x.exe", L"C:\\Program Files\\x.exe");
    m_fake.Core().SetPathMissing(L"C:\\gone.exe");

    wchar_t buffer[64];
    // A size of 3 is too small for "alice". The failed call sets size to 6, the characters needed
    // including the terminator, and the second call reuses that value.
    DWORD size = 3;
    EXPECT_FALSE(sys::GetUserNameW(buffer, &size));
    EXPECT_EQ(size, 6u);
    ASSERT_TRUE(sys::GetUserNameW(buffer, &size));
    EXPECT_EQ(std::wstring(buffer), L"alice");

    // Variable names match in any case. A 5-character buffer is too small for "C:\Windows" (10
    // characters), so the call returns 11, the size needed with the terminator. When the value
    // fits, the call returns 10, its length without the terminator.
    EXPECT_EQ(sys::GetEnvironmentVariableW(L"WINDIR", buffer, 5), 11u);
    EXPECT_EQ(sys::GetEnvironmentVariableW(L"WinDir", buffer, 64), 10u);
    EXPECT_EQ(std::wstring(buffer), L"C:\\Windows");
    EXPECT_EQ(sys::GetEnvironmentVariableW(L"NOPE", buffer, 64), 0u);
    EXPECT_EQ(sys::GetLastError(), ERROR_ENVVAR_NOT_FOUND);

    // "C:\Program Files\x.exe" is 22 characters, and success returns the length without the
    // terminator.
    EXPECT_EQ(sys::GetLongPathNameW(L"C:\\PROGRA~1\\x.exe", buffer, 64), 22u);
    EXPECT_EQ(std::wstring(buffer), L"C:\\Program Files\\x.exe");
    EXPECT_EQ(sys::GetLongPathNameW(L"C:\\gone.exe", buffer, 64), 0u);
    EXPECT_EQ(sys::GetLastError(), ERROR_FILE_NOT_FOUND);

    m_fake.Core().SetVersion(5, 1, 2600);
    OSVERSIONINFOW version = {};
    // GetVersionExW fails until dwOSVersionInfoSize holds the structure's size.
    EXPECT_FALSE(sys::GetVersionExW(&version));
    version.dwOSVersionInfoSize = sizeof(version);
    ASSERT_TRUE(sys::GetVersionExW(&version));
    EXPECT_EQ(version.dwMajorVersion, 5u);
    EXPECT_EQ(version.dwMinorVersion, 1u);
}

TEST_F(FakeProcesses, LibrariesAreCountedAndCanBeTakenAway)
{
    // Removing one function leaves the rest of the library in place: the library still loads and
    // other names still resolve, but GetProcessMemoryInfo gives null with ERROR_PROC_NOT_FOUND.
    m_fake.Core().RemoveFunction(L"PSAPI.DLL", "GetProcessMemoryInfo");
    HMODULE psapi = sys::LoadLibraryW(L"psapi.dll");
    ASSERT_NE(psapi, nullptr);
    EXPECT_NE(sys::GetProcAddress(psapi, "EnumProcesses"), nullptr);
    EXPECT_EQ(sys::GetProcAddress(psapi, "GetProcessMemoryInfo"), nullptr);
    EXPECT_EQ(sys::GetLastError(), ERROR_PROC_NOT_FOUND);
    // Finding ntdll with GetModuleHandleW does not add to LoadedLibraryCount; only the psapi load
    // counts.
    EXPECT_NE(sys::GetModuleHandleW(L"ntdll.dll"), nullptr);
    EXPECT_EQ(m_fake.Core().LoadedLibraryCount(), 1);
    EXPECT_TRUE(sys::FreeLibrary(psapi));
    EXPECT_EQ(m_fake.Core().LoadedLibraryCount(), 0);
    // Freeing the same handle again is counted as a bad free.
    sys::FreeLibrary(psapi);
    EXPECT_EQ(m_fake.Core().BadFreeCount(), 1);

    // Once a library is removed, loading it under another case of its name, with or without
    // ".dll", fails with ERROR_MOD_NOT_FOUND.
    m_fake.Core().RemoveLibrary(L"Kernel32");
    EXPECT_EQ(sys::LoadLibraryW(L"KERNEL32.dll"), nullptr);
    EXPECT_EQ(sys::GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST_F(FakeProcesses, ALibraryIsKnownByItsNameInAnyCaseWithOrWithoutItsEnding)
{
    const HMODULE psapi = sys::GetModuleHandleW(L"psapi");
    ASSERT_NE(psapi, nullptr);
    for (const wchar_t* name : {L"PSAPI", L"PsApi.Dll", L"psapi.DLL"}) {
        EXPECT_EQ(sys::GetModuleHandleW(name), psapi) << name;
    }
    // Only the exact name, with or without ".dll", is accepted. A partial ending, a doubled
    // ending, extra or missing letters, a bare ending and the empty name all fail.
    for (const wchar_t* name : {L"psapi.dl", L"psapi.dll.dll", L"xpsapi", L"psap", L".dll", L""}) {
        // Clearing the error first proves that the failed lookup itself set ERROR_MOD_NOT_FOUND.
        sys::SetLastError(0);
        EXPECT_EQ(sys::GetModuleHandleW(name), nullptr) << name;
        EXPECT_EQ(sys::GetLastError(), ERROR_MOD_NOT_FOUND) << name;
    }
    EXPECT_NE(sys::GetModuleHandleW(L"NTDLL.dll"), psapi);
}

}  // namespace
