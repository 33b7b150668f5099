// SPDX-License-Identifier: GPL-2.0-or-later
// The report's filters against `ps -eo pid,ppid,user,args`, as root and as an ordinary
// user (nobody), with children of several users running: Hide System and Hide User
// leave out every process whose owner ps knows to be root or the user, and Show
// Command shows each child's command line.
#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <cwchar>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "report/ActivityTable.h"
#include "report/MemoryReportView.h"
#include "report/ReportBuilder.h"
#include "tests/live/LiveChildren.h"
#include "tests/live/LiveListing.h"
#include "tests/report/ViewLines.h"

namespace {

struct Shown {
    std::set<std::uint32_t> ids;
    std::vector<std::wstring> lines;
};

// "Processes only" with ids and command lines shown, hiding what the flags say.
Shown List(bool hideSystem, bool hideUser, const std::wstring& userName)
{
    ListOptions options;
    options.listMode = ListMode::ProcessesOnly;
    options.versionInfo = 0;
    options.showPid = 1;
    options.showCommand = 1;
    options.hideSystem = hideSystem ? 1 : 0;
    options.hideUser = hideUser ? 1 : 0;
    SetModeFlags(options);
    ActivityTable activity;
    CMemoryReportView view;
    std::ostringstream messages;
    LiveListing(options, userName, activity, view, messages);
    Shown shown;
    for (const ViewLine& line : ReadViewLines(view)) {
        // A process line begins with its id in ten places and a blank.
        unsigned long id = 0;
        if (line.text.size() > 11 && line.text[10] == L' ' && std::swscanf(line.text.c_str(), L"%10lu", &id) == 1) {
            shown.ids.insert(static_cast<std::uint32_t>(id));
            shown.lines.push_back(line.text);
        }
    }
    return shown;
}

bool HasLineStarting(const Shown& shown, const std::wstring& start)
{
    for (const std::wstring& line : shown.lines) {
        if (line.starts_with(start)) {
            return true;
        }
    }
    return false;
}

// The report's filters against ps, as whoever runs them: Hide System hides root's
// processes, Hide User the user's own, and Show Command shows each child's command
// line. children: processes of several users, with the command line each was started
// with. (What the source reads of each process is checked against ps in
// tests/sources/linux/live.)
std::string CheckFiltersAgainstPs(const std::vector<std::pair<std::uint32_t, std::wstring>>& children)
{
    live::CFailures check;
    const std::wstring userName = LiveUserName();
    check.True(!userName.empty(), "the program's user has no name");

    const auto before = live::Ps();
    check.True(!before.empty(), "ps listed nothing");
    const Shown hidingSystem = List(true, false, userName);
    const Shown hidingUser = List(false, true, userName);
    const auto after = live::Ps();

    // Only the processes that ps showed alike before and after: they ran the whole time.
    std::set<std::uint32_t> compared;
    for (const auto& [pid, process] : before) {
        const auto later = after.find(pid);
        if (later == after.end() || !(later->second == process)) {
            continue;
        }
        compared.insert(pid);
        const std::string where = "process " + std::to_string(pid) + " (ps: " + process.user + ", " + process.args + ")";
        const bool system = process.uid == 0;
        const bool users = live::Wide(process.user) == userName;
        check.Equal(hidingSystem.ids.count(pid) == 0, system,
                    where + ": Hide System " + (system ? "shows it" : "hides it"));
        check.Equal(hidingUser.ids.count(pid) == 0, users, where + ": Hide User " + (users ? "shows it" : "hides it"));
    }
    for (const auto& [pid, commandLine] : children) {
        const std::string where = "child " + std::to_string(pid);
        check.True(compared.count(pid) == 1, where + ": not shown alike by ps before and after");
        // Show Command: the line shows the command line, quoted, where it is not hidden.
        wchar_t id[16];
        std::swprintf(id, 16, L"%10lu ", static_cast<unsigned long>(pid));
        const std::wstring start = id + (L"\"" + commandLine + L"\"");
        for (const Shown* shown : {&hidingSystem, &hidingUser}) {
            if (shown->ids.count(pid) != 0) {
                check.True(HasLineStarting(*shown, start), where + ": line without its command line");
            }
        }
    }
    return check.Text();
}

class LivePsParityTest : public ::testing::Test {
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

TEST_F(LivePsParityTest, HideSystemHidesRootsProcessesHideUserTheUsersAndShowCommandShowsPsCommandLine)
{
    EXPECT_EQ(CheckFiltersAgainstPs(m_children), "");
}

TEST_F(LivePsParityTest, AsNobodyTheFiltersAndCommandLinesAreAsPsShows)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "the test above runs as an ordinary user already";
    }
    EXPECT_EQ(live::RunAs(65534, [this] { return CheckFiltersAgainstPs(m_children); }), "");
}

}  // namespace
