// SPDX-License-Identifier: GPL-2.0-or-later
// As an ordinary user the Linux source shows what ps shows of other users' processes
// (owner, command line, times, memory), names them without their executable, and is
// refused their modules; its own processes it shows whole.
#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <string>
#include <vector>

#include "tests/live/LiveChildren.h"
#include "tests/sources/linux/live/LiveSource.h"

namespace {

// Another user's process and what it shows to an ordinary user.
struct OtherProcess {
    std::uint32_t processId = 0;
    std::wstring owner;
    std::wstring commandLine;
    std::wstring name;  // empty: any bare name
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

    CollectRequest request = live_source::OwnerAndCommandLine();
    request.modules = true;
    const std::vector<ProcessFacts> processes = live_source::Processes(request);
    const ProcessFacts* mine = live_source::Find(processes, static_cast<std::uint32_t>(own.Pid()));
    check.True(mine != nullptr, "own child not listed");
    if (mine != nullptr) {
        // A path longer than the 255 characters of the Windows records, whole.
        check.Equal(mine->name, live::Wide(program.Path()), "own child's name");
        check.True(mine->name.size() > 255, "own child's path is not long");
        check.Equal(mine->owner, account, "own child's owner");
        check.Equal(mine->commandLine, std::optional(live::Wide(live::Joined(arguments))), "own child's command line");
        check.True(mine->creationTime != 0, "own child's creation time");
        check.True(!mine->modules.empty() && mine->modules.front().path == mine->name, "own child's modules");
        check.Equal(mine->modulesRead, Outcome::Ok, "own child's modules read");
    }
    const ProcessFacts* theirs = live_source::Find(processes, other.processId);
    check.True(theirs != nullptr, "other user's process not listed");
    if (theirs != nullptr) {
        if (!other.name.empty()) {
            check.Equal(theirs->name, other.name, "other user's process name");
        } else {
            check.True(!theirs->name.empty() && theirs->name.find(L'/') == std::wstring::npos,
                       "other user's process has no bare name");
        }
        check.Equal(theirs->owner, other.owner, "other user's owner");
        check.Equal(theirs->ownerRead, Outcome::Ok, "other user's owner read");
        check.Equal(theirs->commandLine, std::optional(other.commandLine), "other user's command line");
        check.True(theirs->creationTime != 0, "other user's creation time");
        check.True(theirs->workingSet.value_or(0) != 0, "other user's working set");
        check.True(theirs->modules.empty(), "other user's modules");
        check.Equal(theirs->modulesRead, Outcome::AccessDenied, "other user's modules refused");
    }
    return check.Text();
}

TEST(LiveSourceUnprivilegedTest, OtherUsersProcessesShowWhatPsShowsButNotTheirExecutableOrModules)
{
    std::setlocale(LC_ALL, "C.UTF-8");
    live::CDeepProgram program;
    ASSERT_TRUE(program.Valid());
    if (::geteuid() != 0) {
        // Already an ordinary user: the first process belongs to another, root.
        const auto ps = live::Ps();
        const auto first = ps.find(1);
        ASSERT_NE(first, ps.end());
        if (first->second.uid == ::geteuid()) {
            GTEST_SKIP() << "the first process is this user's own";
        }
        EXPECT_EQ(CheckAsOrdinaryUser(program, {1, live::Wide(first->second.user), live::Wide(first->second.args), L""}),
                  "");
        return;
    }
    const uid_t nobody = 65534;
    ASSERT_FALSE(live::PasswdName(nobody).empty());
    // root's process, started here: named by the base name of its first argument, as
    // its executable cannot be read.
    const std::vector<std::string> arguments = live::WaitingShellArguments(program.Path());
    auto started = live::CChild::Start(program.Path(), arguments);
    ASSERT_TRUE(started.has_value());
    live::CChild roots(std::move(*started));
    const OtherProcess other{static_cast<std::uint32_t>(roots.Pid()), L"root", live::Wide(live::Joined(arguments)),
                             L"kestrove-child"};
    EXPECT_EQ(live::RunAs(nobody, [&] { return CheckAsOrdinaryUser(program, other); }), "");
}

}  // namespace
