// SPDX-License-Identifier: GPL-2.0-or-later
// What an ordinary user sees: its own processes in full; of other users' processes
// what ps sees (command line, owner, times, memory), but nothing that needs the right
// to read their memory (the executable's path, the modules). Run as root, the checks
// run in a child that has become "nobody"; run as another user, in place.
#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <string>
#include <vector>

#include "engine/Kestrove.h"
#include "platform/System.h"
#include "text/Utf8.h"
#include "platform/linux/LinuxSystem.h"
#include "tests/live/LiveChildren.h"
#include "tests/live/LiveWalk.h"

namespace {

constexpr std::uint32_t kOptions = EngineOption::Owner | EngineOption::CommandLine | EngineOption::Modules;
constexpr DWORD kAccess = PROCESS_QUERY_INFORMATION | PROCESS_VM_READ;

// Another user's process and what it shows to an ordinary user.
struct OtherProcess {
    DWORD processId = 0;
    std::wstring owner;
    std::wstring commandLine;
    std::wstring toolhelpName;  // empty: any bare name
};

// The checks, run by a user other than root.
std::string CheckAsOrdinaryUser(const live::CDeepProgram& program, const OtherProcess& other)
{
    live::CFailures check;
    const std::vector<std::string> arguments = live::WaitingShellArguments(program.Path());
    auto started = live::CChild::Start(program.Path(), arguments);
    if (!started) {
        return "the child did not start\n";
    }
    live::CChild own(std::move(*started));
    const std::wstring account = live::Wide(live::PasswdName(::geteuid()));

    for (std::int32_t backEnd : {EnumMethod::Psapi, EnumMethod::Toolhelp}) {
        const std::string where = backEnd == EnumMethod::Psapi ? "PSAPI: " : "Toolhelp: ";
        const std::vector<live::Record> records = live::Walk(backEnd, kOptions);
        const live::Record* mine = live::Find(records, static_cast<DWORD>(own.Pid()));
        check.True(mine != nullptr, where + "own child not listed");
        if (mine != nullptr) {
            check.Equal(mine->fileName, live::Cut255(live::Wide(program.Path())), where + "own child's name");
            check.Equal(mine->accountName, account, where + "own child's owner");
            check.Equal(mine->commandLine, live::Wide(live::Joined(arguments)), where + "own child's command line");
            check.True(mine->creationTime != 0, where + "own child's creation time");
            check.True(!mine->modules.empty() && mine->modules.front() == mine->fileName, where + "own child's modules");
        }
        const live::Record* theirs = live::Find(records, other.processId);
        check.True(theirs != nullptr, where + "other user's process not listed");
        if (theirs == nullptr) {
            continue;
        }
        // Opened, but its first module cannot be read: the name is what each back end
        // gives then.
        if (backEnd == EnumMethod::Psapi) {
            check.Equal(theirs->fileName, std::wstring(L"N/A (error)"), where + "other user's process name");
        } else if (!other.toolhelpName.empty()) {
            check.Equal(theirs->fileName, other.toolhelpName, where + "other user's process name");
        } else {
            check.True(!theirs->fileName.empty() && theirs->fileName.find(L'/') == std::wstring::npos &&
                           !theirs->fileName.starts_with(L"N/A"),
                       where + "other user's process has no bare name");
        }
        check.Equal(theirs->accountName, other.owner, where + "other user's owner");
        check.True(theirs->hasCommandLine, where + "other user's command line missing");
        check.Equal(theirs->commandLine, other.commandLine, where + "other user's command line");
        check.True(theirs->creationTime != 0, where + "other user's creation time");
        check.True(theirs->workingSetSize != 0, where + "other user's working set");
        check.True(theirs->modules.empty(), where + "other user's modules");
    }

    // The calls themselves: the process opens; its executable and modules are refused
    // as the kernel refuses them.
    sys::SetLastError(0);
    check.Equal(sys::CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, other.processId), INVALID_HANDLE_VALUE,
                "module snapshot of the other user's process");
    check.Equal(sys::GetLastError(), ERROR_ACCESS_DENIED, "module snapshot error");
    HANDLE process = sys::OpenProcess(kAccess, FALSE, other.processId);
    check.True(process != nullptr, "open of the other user's process");
    if (process != nullptr) {
        HMODULE first = nullptr;
        DWORD needed = 0;
        check.Equal(sys::KestroveModules(process, &first, sizeof(first), &needed), FALSE, "other user's module list");
        check.Equal(sys::GetLastError(), ERROR_ACCESS_DENIED, "module list error");
        wchar_t name[256];
        check.Equal(sys::GetModuleFileNameExW(process, nullptr, name, 256), DWORD{0}, "other user's executable");
        check.Equal(sys::GetLastError(), ERROR_ACCESS_DENIED, "executable error");
        FILETIME times[4];
        check.True(sys::GetProcessTimes(process, &times[0], &times[1], &times[2], &times[3]) != FALSE,
                   "other user's process times");
        check.True(sys::CloseHandle(process) != FALSE, "close");
    }
    return check.Text();
}

class LiveUnprivilegedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::setlocale(LC_ALL, "C.UTF-8");
        ASSERT_TRUE(m_program.Valid());
    }

    sys::CScopedSystem m_scope{sys::NativeSystem()};
    live::CDeepProgram m_program;
};

TEST_F(LiveUnprivilegedTest, OtherUsersProcessesShowWhatPsShowsButNotTheirModules)
{
    if (::geteuid() != 0) {
        // Already an ordinary user: the first process belongs to another, root.
        const auto ps = live::Ps();
        const auto first = ps.find(1);
        ASSERT_NE(first, ps.end());
        if (first->second.uid == ::geteuid()) {
            GTEST_SKIP() << "the first process is this user's own";
        }
        const std::wstring owner = first->second.uid == 0 ? L"SYSTEM" : live::Wide(first->second.user);
        EXPECT_EQ(CheckAsOrdinaryUser(m_program, {1, owner, live::Wide(first->second.args), L""}), "");
        return;
    }
    const uid_t nobody = 65534;
    ASSERT_FALSE(live::PasswdName(nobody).empty());
    // root's process, started here: its snapshot name is the base name of its first
    // argument, as its executable cannot be read.
    const std::vector<std::string> arguments = live::WaitingShellArguments(m_program.Path());
    auto started = live::CChild::Start(m_program.Path(), arguments);
    ASSERT_TRUE(started.has_value());
    live::CChild roots(std::move(*started));
    const OtherProcess other{static_cast<DWORD>(roots.Pid()), L"SYSTEM", live::Wide(live::Joined(arguments)),
                             L"kestrove-child"};
    EXPECT_EQ(live::RunAs(nobody, [&] { return CheckAsOrdinaryUser(m_program, other); }), "");
}

}  // namespace
