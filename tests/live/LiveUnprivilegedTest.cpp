// SPDX-License-Identifier: GPL-2.0-or-later
// What an ordinary user sees: its own processes in full, other users' processes
// as the security restriction (PSAPI) or their bare name (Toolhelp). Run as root, the
// checks run in a child that has become "nobody"; run as another user, in place.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Kestrove.h"
#include "platform/System.h"
#include "platform/Utf8.h"
#include "platform/linux/LinuxSystem.h"
#include "tests/live/LiveChildren.h"

namespace {

constexpr std::uint32_t kOptions = EngineOption::Owner | EngineOption::CommandLine | EngineOption::Modules;

class CFailures {
public:
    template <typename A, typename B>
    void Equal(const A& actual, const B& expected, const std::string& what)
    {
        if (!(actual == expected)) {
            m_text << what << ": not as expected\n";
        }
    }
    void True(bool condition, const std::string& what)
    {
        if (!condition) {
            m_text << what << "\n";
        }
    }
    std::string Text() const { return m_text.str(); }

private:
    std::ostringstream m_text;
};

// The checks, run by a user other than root. otherUsersProcess is a process of another
// user and otherUsersName its expected Toolhelp name (empty: any bare name).
std::string CheckAsOrdinaryUser(const live::CDeepProgram& program, DWORD otherUsersProcess,
                                const std::wstring& otherUsersName)
{
    CFailures check;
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
            check.True(!mine->modules.empty(), where + "own child's modules");
        }
        const live::Record* other = live::Find(records, otherUsersProcess);
        check.True(other != nullptr, where + "other user's process not listed");
        if (other == nullptr) {
            continue;
        }
        if (backEnd == EnumMethod::Psapi) {
            check.Equal(other->fileName, std::wstring(L"N/A (security restriction) (error = 5)"),
                        where + "other user's process name");
        } else if (!otherUsersName.empty()) {
            check.Equal(other->fileName, otherUsersName, where + "other user's process name");
        } else {
            check.True(!other->fileName.empty() && other->fileName.find(L'/') == std::wstring::npos &&
                           !other->fileName.starts_with(L"N/A"),
                       where + "other user's process has no bare name");
        }
        check.Equal(other->accountName, std::wstring(), where + "other user's owner");
        check.True(!other->hasCommandLine, where + "other user's command line");
        check.Equal(other->creationTime, std::uint64_t{0}, where + "other user's creation time");
        check.True(other->modules.empty(), where + "other user's modules");
    }

    sys::SetLastError(0);
    check.Equal(sys::CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, otherUsersProcess), INVALID_HANDLE_VALUE,
                "module snapshot of the other user's process");
    check.Equal(sys::GetLastError(), ERROR_ACCESS_DENIED, "module snapshot error");
    check.Equal(sys::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, otherUsersProcess),
                HANDLE{nullptr}, "open of the other user's process");
    check.Equal(sys::GetLastError(), ERROR_ACCESS_DENIED, "open error");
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

TEST_F(LiveUnprivilegedTest, OtherUsersProcessesCannotBeOpened)
{
    if (::geteuid() != 0) {
        // Already an ordinary user: the first process belongs to root.
        EXPECT_EQ(CheckAsOrdinaryUser(m_program, 1, L""), "");
        return;
    }
    const uid_t nobody = 65534;
    ASSERT_FALSE(live::PasswdName(nobody).empty());
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t checker = ::fork();
    ASSERT_GE(checker, 0);
    if (checker == 0) {
        ::close(report[0]);
        std::string failures;
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) {
            failures = "could not become nobody\n";
        } else {
            // This test program, still root's, is the other user's process: its
            // snapshot name is its executable's base name, taken from its arguments.
            failures = CheckAsOrdinaryUser(m_program, static_cast<DWORD>(::getppid()), L"kestrove_live_tests");
        }
        (void)!::write(report[1], failures.data(), failures.size());
        ::_exit(0);
    }
    ::close(report[1]);
    std::string failures;
    char buffer[512];
    for (;;) {
        const ssize_t got = ::read(report[0], buffer, sizeof(buffer));
        if (got > 0) {
            failures.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(report[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(checker, &status, 0), checker);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(failures, "");
}

}  // namespace
