// SPDX-License-Identifier: GPL-2.0-or-later
// The process calls on the live machine, without the engine.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/System.h"
#include "platform/linux/LinuxSystem.h"
#include "tests/live/LiveChildren.h"
#include "tests/live/LiveWalk.h"

namespace {

constexpr DWORD kAccess = PROCESS_QUERY_INFORMATION | PROCESS_VM_READ;

class LiveSystemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::setlocale(LC_ALL, "C.UTF-8");
        // The program must be usable before its path starts the child; the assertion stops SetUp
        // before any child exists.
        ASSERT_TRUE(m_program.Valid());
        auto started = live::CChild::Start(m_program.Path(), live::WaitingShellArguments(m_program.Path()));
        ASSERT_TRUE(started.has_value());
        m_child.emplace(std::move(*started));
        // The count is taken only after the child is running, so the handles the fixture keeps for
        // it are in the baseline. Only handles that a test body opens and leaves open change the
        // count.
        m_handlesBefore = sys::NativeSystem().OpenHandleCount();
    }

    // m_child is destroyed only after TearDown, so the child still counts as held here (or is
    // already stopped by the test itself).
    void TearDown() override { EXPECT_EQ(sys::NativeSystem().OpenHandleCount(), m_handlesBefore); }

    sys::CScopedSystem m_scope{sys::NativeSystem()};
    live::CDeepProgram m_program;
    std::optional<live::CChild> m_child;
    std::size_t m_handlesBefore = 0;
};

TEST_F(LiveSystemTest, EnumProcessesHasThisProcessAndTheChildInAscendingOrder)
{
    std::vector<DWORD> ids(65536);
    DWORD bytes = 0;
    ASSERT_TRUE(sys::EnumProcesses(ids.data(), static_cast<DWORD>(ids.size() * sizeof(DWORD)), &bytes));
    // bytes is the size used, not a count. For example, 800 bytes of 4-byte ids shrink the vector
    // to 200 entries.
    ids.resize(bytes / sizeof(DWORD));
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    EXPECT_NE(std::find(ids.begin(), ids.end(), static_cast<DWORD>(::getpid())), ids.end());
    EXPECT_NE(std::find(ids.begin(), ids.end(), static_cast<DWORD>(m_child->Pid())), ids.end());

    // With room for only two ids the call still succeeds. The size written back is that of the
    // buffer, not of the full list, so a full buffer is the only sign that the list was cut.
    DWORD two[2] = {};
    ASSERT_TRUE(sys::EnumProcesses(two, sizeof(two), &bytes));
    EXPECT_EQ(bytes, sizeof(two));  // the list does not fit: a full buffer
}

TEST_F(LiveSystemTest, AnOpenChildTellsItsExecutableModulesMemoryTimesAndOwner)
{
    HANDLE process = sys::OpenProcess(kAccess, FALSE, static_cast<DWORD>(m_child->Pid()));
    ASSERT_NE(process, nullptr) << sys::GetLastError();

    HMODULE first = nullptr;
    DWORD needed = 0;
    // With room for one handle the call succeeds, the first module lands in first, and needed
    // receives the size of the whole list for the second call.
    ASSERT_TRUE(sys::KestroveModules(process, &first, sizeof(first), &needed));
    std::vector<wchar_t> name(4096);
    const DWORD length = sys::GetModuleFileNameExW(process, first, name.data(), static_cast<DWORD>(name.size()));
    EXPECT_EQ(std::wstring(name.data(), length), live::Wide(m_program.Path()));

    // The vector is sized from needed; the paths must start with the executable, include libc and
    // hold no path twice.
    std::vector<HMODULE> modules(needed / sizeof(HMODULE));
    ASSERT_TRUE(sys::KestroveModules(process, modules.data(), needed, &needed));
    std::vector<std::wstring> paths;
    for (HMODULE module : modules) {
        const DWORD size = sys::GetModuleFileNameExW(process, module, name.data(), static_cast<DWORD>(name.size()));
        ASSERT_GT(size, 0u);
        paths.emplace_back(name.data(), size);
    }
    ASSERT_FALSE(paths.empty());
    EXPECT_EQ(paths.front(), live::Wide(m_program.Path()));
    EXPECT_TRUE(std::any_of(paths.begin(), paths.end(),
                            [](const std::wstring& p) { return p.find(L"/libc.so") != std::wstring::npos; }));
    std::vector<std::wstring> sorted = paths;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a module listed twice";

    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof(counters);
    ASSERT_EQ(sys::GetProcessMemoryInfo(process, &counters, sizeof(counters)), TRUE);
    EXPECT_GT(counters.WorkingSetSize, 0u);
    // The peak can never be below the current working set.
    EXPECT_GE(counters.PeakWorkingSetSize, counters.WorkingSetSize);

    FILETIME creation{}, exit{}, kernel{}, user{};
    ASSERT_TRUE(sys::GetProcessTimes(process, &creation, &exit, &kernel, &user));
    // FILETIME counts 100-nanosecond steps, so 20,000,000 is 2 seconds ahead and 600,000,000 is 60
    // seconds back from now.
    const std::uint64_t now = live::NowAsFileTime();
    // Started moments ago (the boot time is known to the second).
    EXPECT_LE(live::FileTimeValue(creation), now + 20'000'000);
    EXPECT_GE(live::FileTimeValue(creation), now - 600'000'000);
    // A running process has no exit time, so its value is zero.
    EXPECT_EQ(live::FileTimeValue(exit), 0u);

    HANDLE token = nullptr;
    ASSERT_TRUE(sys::OpenProcessToken(process, TOKEN_READ, &token));
    DWORD size = 0;
    // The first call only learns the size of the owner record, so its result is not checked.
    sys::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<std::uint8_t> info(size);
    ASSERT_TRUE(sys::GetTokenInformation(token, TokenUser, info.data(), size, &size));
    TOKEN_USER owner{};
    // The copied header's Sid still points into info, so info must outlive the lookup below.
    std::memcpy(&owner, info.data(), sizeof(owner));
    wchar_t account[256];
    wchar_t domain[256];
    DWORD accountSize = 256;
    DWORD domainSize = 256;
    SID_NAME_USE use{};
    ASSERT_TRUE(sys::LookupAccountSidW(nullptr, owner.User.Sid, account, &accountSize, domain, &domainSize, &use));
    // A process run by root is reported as SYSTEM; any other user by the passwd name of the
    // effective uid.
    EXPECT_EQ(std::wstring(account), ::geteuid() == 0 ? L"SYSTEM" : live::Wide(live::PasswdName(::geteuid())));
    // Both handles are closed here, or TearDown's handle count would differ.
    EXPECT_TRUE(sys::CloseHandle(token));
    EXPECT_TRUE(sys::CloseHandle(process));
}

TEST_F(LiveSystemTest, AProcessThatEndedCannotBeOpened)
{
    const DWORD pid = static_cast<DWORD>(m_child->Pid());
    // After Stop the id must name no process, so both the open and the module snapshot fail with
    // the same error. Id 0 fails the same way.
    m_child->Stop();
    EXPECT_EQ(sys::OpenProcess(kAccess, FALSE, pid), nullptr);
    EXPECT_EQ(sys::GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(sys::OpenProcess(kAccess, FALSE, 0), nullptr);
    EXPECT_EQ(sys::GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(sys::CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, pid), INVALID_HANDLE_VALUE);
    EXPECT_EQ(sys::GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(LiveSystemTest, SnapshotsNameTheChildAndItsExecutable)
{
    // The id argument is 0 here because a process snapshot lists every process.
    HANDLE snapshot = sys::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    ASSERT_NE(snapshot, INVALID_HANDLE_VALUE);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    bool found = false;
    for (BOOL more = sys::Process32FirstW(snapshot, &entry); more; more = sys::Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID == static_cast<DWORD>(m_child->Pid())) {
            found = true;
            // The process entry holds a short name, not the executable's path that the module
            // snapshot gives below.
            EXPECT_EQ(std::wstring(entry.szExeFile), L"kestrove-child");
            EXPECT_EQ(entry.th32ParentProcessID, static_cast<DWORD>(::getpid()));
        }
    }
    EXPECT_TRUE(found);
    EXPECT_TRUE(sys::CloseHandle(snapshot));

    snapshot = sys::CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, static_cast<DWORD>(m_child->Pid()));
    ASSERT_NE(snapshot, INVALID_HANDLE_VALUE);
    MODULEENTRY32W module{};
    module.dwSize = sizeof(module);
    ASSERT_TRUE(sys::Module32FirstW(snapshot, &module));
    EXPECT_EQ(module.th32ModuleID, 1u);
    // szExePath is a fixed array, so a longer path comes back cut to MAX_PATH - 1 characters,
    // leaving room for the terminator.
    EXPECT_EQ(std::wstring(module.szExePath), live::Wide(m_program.Path()).substr(0, MAX_PATH - 1));
    bool libc = false;
    while (sys::Module32NextW(snapshot, &module)) {
        // szModule holds the base name, so a versioned file such as libc.so.6 matches by prefix.
        libc = libc || std::wstring(module.szModule).starts_with(L"libc.so");
    }
    EXPECT_TRUE(libc);
    EXPECT_TRUE(sys::CloseHandle(snapshot));
}

TEST_F(LiveSystemTest, KernelThreadsAreNamedInBrackets)
{
    // Where kernel threads are visible, pid 2 is the one that starts the others.
    std::ifstream stat("/proc/2/stat");
    std::string line;
    std::getline(stat, line);
    // In a process namespace pid 2 may be absent or another process. An empty line also skips the
    // test.
    if (line.find("(kthreadd)") == std::string::npos) {
        GTEST_SKIP() << "no kernel threads visible here (a process namespace)";
    }
    HANDLE snapshot = sys::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    ASSERT_NE(snapshot, INVALID_HANDLE_VALUE);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    // The placeholder makes a missing pid 2 fail with a readable value.
    std::wstring name = L"<not listed>";
    for (BOOL more = sys::Process32FirstW(snapshot, &entry); more; more = sys::Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID == 2) {
            name = entry.szExeFile;
        }
    }
    EXPECT_EQ(name, L"[kthreadd]");
    EXPECT_TRUE(sys::CloseHandle(snapshot));
}

}  // namespace
