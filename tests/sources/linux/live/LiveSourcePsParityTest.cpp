// SPDX-License-Identifier: GPL-2.0-or-later
// Every process that `ps -eo pid,ppid,user,args` shows, the Linux source shows with the
// same parent, command line and owner, as root and as an ordinary user (nobody), with
// children of several users running; and the system's own account is root's.
#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <cwctype>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/live/LiveChildren.h"
#include "tests/sources/linux/live/LiveSource.h"
#include "text/Utf8.h"

namespace {

// A command line as ps prints it: what cannot be printed shows as "?".
std::string AsPsPrints(const std::wstring& commandLine)
{
    std::wstring printable;
    for (const wchar_t c : commandLine) {
        printable += c == L'\xfffd' || !std::iswprint(static_cast<wint_t>(c)) ? L'?' : c;
    }
    return sys::WideToUtf8(printable);
}

// ps shows a process without arguments (a kernel thread, a zombie) as "[name]".
bool ShownWithoutArguments(const std::string& args)
{
    return args.starts_with('[') && (args.ends_with(']') || args.ends_with("] <defunct>"));
}

// The checks, as whoever runs them. children: processes of several users, with the
// command line each was started with.
std::string CheckParityWithPs(const std::vector<std::pair<std::uint32_t, std::wstring>>& children)
{
    live::CFailures check;
    const auto before = live::Ps();
    check.True(!before.empty(), "ps listed nothing");
    const std::vector<ProcessFacts> processes = live_source::Processes(live_source::OwnerAndCommandLine());
    const auto after = live::Ps();

    // Only the processes that ps showed alike before and after: they ran the whole
    // time and did not change.
    std::set<std::uint32_t> compared;
    for (const auto& [pid, process] : before) {
        const auto later = after.find(pid);
        if (later == after.end() || !(later->second == process)) {
            continue;
        }
        compared.insert(pid);
        const std::string where = "process " + std::to_string(pid);
        const ProcessFacts* facts = live_source::Find(processes, pid);
        if (facts == nullptr) {
            check.True(false, where + ": not listed (ps: " + process.args + ")");
            continue;
        }
        if (facts->commandLine) {
            check.Equal(AsPsPrints(*facts->commandLine), process.args,
                        where + ": command line \"" + sys::WideToUtf8(*facts->commandLine) + "\" against ps's \"" +
                            process.args + "\"");
        } else {
            check.True(ShownWithoutArguments(process.args), where + ": no command line, ps shows " + process.args);
        }
        check.Equal(facts->commandLineRead, Outcome::Ok, where + ": command line not read");
        // ps prints the number of a uid that has no name; the source then has none.
        const std::string owner = process.user == std::to_string(process.uid) ? "" : process.user;
        check.Equal(sys::WideToUtf8(facts->owner), owner,
                    where + ": owner \"" + sys::WideToUtf8(facts->owner) + "\" against ps's " + process.user);
        check.Equal(facts->systemOwner, process.uid == 0, where + ": system owner");
        check.Equal(facts->parentId, process.parentProcessId, where + ": parent");
        check.True(facts->creationTime != 0, where + ": no creation time");
    }
    for (const auto& [pid, commandLine] : children) {
        const std::string where = "child " + std::to_string(pid);
        check.True(compared.count(pid) == 1, where + ": not shown alike by ps before and after");
        const ProcessFacts* facts = live_source::Find(processes, pid);
        check.True(facts != nullptr && facts->commandLine == commandLine, where + ": command line");
    }
    return check.Text();
}

class LiveSourcePsParityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::setlocale(LC_ALL, "C.UTF-8");
        ASSERT_TRUE(m_program.Valid());
        // Children of root (or of whoever runs the tests), and, where root may start
        // them, of an ordinary user, of nobody, and of a user id without a name.
        std::vector<std::optional<uid_t>> users = {std::nullopt};
        if (::geteuid() == 0) {
            users.insert(users.end(), {uid_t{1}, uid_t{65534}, uid_t{4242}});
        }
        const std::vector<std::string> arguments = live::WaitingShellArguments(m_program.Path());
        for (const std::optional<uid_t>& user : users) {
            auto started = live::CChild::Start(m_program.Path(), arguments, user);
            ASSERT_TRUE(started.has_value()) << (user ? *user : ::geteuid());
            m_children.emplace_back(static_cast<std::uint32_t>(started->Pid()), live::Wide(live::Joined(arguments)));
            m_running.push_back(std::move(*started));
        }
    }

    live::CDeepProgram m_program;
    std::vector<live::CChild> m_running;
    std::vector<std::pair<std::uint32_t, std::wstring>> m_children;
};

TEST_F(LiveSourcePsParityTest, EveryProcessShowsTheParentCommandLineAndOwnerPsShows)
{
    EXPECT_EQ(CheckParityWithPs(m_children), "");
}

TEST_F(LiveSourcePsParityTest, AsNobodyEveryProcessShowsTheParentCommandLineAndOwnerPsShows)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "the test above runs as an ordinary user already";
    }
    EXPECT_EQ(live::RunAs(65534, [this] { return CheckParityWithPs(m_children); }), "");
}

}  // namespace
