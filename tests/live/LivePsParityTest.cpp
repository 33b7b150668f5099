// SPDX-License-Identifier: GPL-2.0-or-later
// Every process that `ps -eo pid,ppid,user,args` shows with its arguments and its user
// shows in Kestrove with the same command line and owner, under both back ends, as
// root and as an ordinary user (nobody), with children of several users running; and
// Hide System and Hide User leave out every process whose owner ps knows to be the
// system or the user.
#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <cwchar>
#include <cwctype>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Kestrove.h"
#include "platform/System.h"
#include "text/Utf8.h"
#include "platform/linux/LinuxSystem.h"
#include "recognition/SignatureTables.h"
#include "report/ActivityTable.h"
#include "report/MemoryReportView.h"
#include "report/ReportBuilder.h"
#include "tests/live/LiveChildren.h"
#include "tests/live/LiveWalk.h"
#include "tests/report/ViewLines.h"
#include "tests/report/TestListing.h"

namespace {

constexpr std::uint32_t kOptions = EngineOption::Owner | EngineOption::CommandLine;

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

// The owner Kestrove shows for what ps shows: uid 0 is the local system account; a
// uid ps knows no name for (it prints the number) has none.
std::wstring OwnerOf(const live::PsProcess& process)
{
    if (process.uid == 0) {
        return L"SYSTEM";
    }
    return process.user == std::to_string(process.uid) ? std::wstring() : live::Wide(process.user);
}

struct Listing {
    std::set<DWORD> shown;
    std::vector<std::wstring> lines;
};

// "Processes only" with ids and command lines shown, hiding what the flags say.
Listing List(std::int32_t backEnd, bool hideSystem, bool hideUser, const std::wstring& userName)
{
    ListOptions options;
    options.listMode = ListMode::ProcessesOnly;
    options.enumMethod = backEnd;
    options.versionInfo = 0;
    options.showPid = 1;
    options.showCommand = 1;
    options.hideSystem = hideSystem ? 1 : 0;
    options.hideUser = hideUser ? 1 : 0;
    SetModeFlags(options);
    ActivityTable activity;
    CMemoryReportView view;
    std::ostringstream messages;
    TestListing(options, userName, activity, false, view, messages);
    Listing listing;
    for (const ViewLine& line : ReadViewLines(view)) {
        // A process line begins with its id in ten places and a blank.
        unsigned long id = 0;
        if (line.text.size() > 11 && line.text[10] == L' ' && std::swscanf(line.text.c_str(), L"%10lu", &id) == 1) {
            listing.shown.insert(static_cast<DWORD>(id));
            listing.lines.push_back(line.text);
        }
    }
    return listing;
}

bool HasLineStarting(const Listing& listing, const std::wstring& start)
{
    for (const std::wstring& line : listing.lines) {
        if (line.starts_with(start)) {
            return true;
        }
    }
    return false;
}

// The checks, as whoever runs them. children: processes of several users, with the
// command line each was started with.
std::string CheckParityWithPs(const std::vector<std::pair<DWORD, std::wstring>>& children)
{
    live::CFailures check;
    wchar_t userBuffer[256];
    DWORD userSize = 256;
    const std::wstring userName = sys::GetUserNameW(userBuffer, &userSize) ? userBuffer : L"";
    check.True(!userName.empty(), "the program's user has no name");

    const auto before = live::Ps();
    check.True(!before.empty(), "ps listed nothing");
    const std::int32_t backEnds[] = {EnumMethod::Psapi, EnumMethod::Toolhelp};
    std::vector<live::Record> walks[2];
    Listing hidingSystem[2];
    Listing hidingUser[2];
    for (int i = 0; i < 2; ++i) {
        walks[i] = live::Walk(backEnds[i], kOptions);
        hidingSystem[i] = List(backEnds[i], true, false, userName);
        hidingUser[i] = List(backEnds[i], false, true, userName);
    }
    const auto after = live::Ps();

    // Only the processes that ps showed alike before and after everything else: they
    // ran the whole time and did not change.
    std::set<DWORD> compared;
    for (const auto& [pid, process] : before) {
        const auto later = after.find(pid);
        if (later == after.end() || !(later->second == process)) {
            continue;
        }
        compared.insert(pid);
        const std::wstring owner = OwnerOf(process);
        for (int i = 0; i < 2; ++i) {
            const std::string where = std::string(i == 0 ? "PSAPI" : "Toolhelp") + ", process " + std::to_string(pid);
            const live::Record* record = live::Find(walks[i], pid);
            if (record == nullptr) {
                check.True(false, where + ": not walked (ps: " + process.args + ")");
                continue;
            }
            if (record->hasCommandLine) {
                check.Equal(AsPsPrints(record->commandLine), process.args,
                            where + ": command line \"" + sys::WideToUtf8(record->commandLine) + "\" against ps's \"" +
                                process.args + "\"");
            } else {
                check.True(ShownWithoutArguments(process.args), where + ": no command line, ps shows " + process.args);
            }
            check.Equal(record->accountName, owner,
                        where + ": owner \"" + sys::WideToUtf8(record->accountName) + "\" against ps's " + process.user);
            if (i == 1) {
                check.Equal(record->parentProcessId, process.parentProcessId, where + ": parent");
            }
            const bool system = owner == L"SYSTEM";
            const bool users = !owner.empty() && owner == userName;
            check.Equal(hidingSystem[i].shown.count(pid) == 0, system,
                        where + ": Hide System " + (system ? "shows it" : "hides it") + " (ps: " + process.user + ")");
            check.Equal(hidingUser[i].shown.count(pid) == 0, users,
                        where + ": Hide User " + (users ? "shows it" : "hides it") + " (ps: " + process.user + ")");
        }
    }
    for (const auto& [pid, commandLine] : children) {
        const std::string where = "child " + std::to_string(pid);
        check.True(compared.count(pid) == 1, where + ": not shown alike by ps before and after");
        // Show Command: the line shows the command line, quoted, where it is not hidden.
        wchar_t id[16];
        std::swprintf(id, 16, L"%10lu ", static_cast<unsigned long>(pid));
        const std::wstring start = id + (L"\"" + commandLine + L"\"");
        for (int i = 0; i < 2; ++i) {
            for (const Listing* listing : {&hidingSystem[i], &hidingUser[i]}) {
                if (listing->shown.count(pid) != 0) {
                    check.True(HasLineStarting(*listing, start), where + ": line without its command line");
                }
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
            m_children.emplace_back(static_cast<DWORD>(started->Pid()), live::Wide(live::Joined(arguments)));
            m_running.push_back(std::move(*started));
        }
    }

    sys::CScopedSystem m_scope{sys::NativeSystem()};
    live::CDeepProgram m_program;
    std::vector<live::CChild> m_running;
    std::vector<std::pair<DWORD, std::wstring>> m_children;
};

TEST_F(LivePsParityTest, EveryProcessShowsTheCommandLineAndOwnerPsShows)
{
    EXPECT_EQ(CheckParityWithPs(m_children), "");
}

TEST_F(LivePsParityTest, AsNobodyEveryProcessShowsTheCommandLineAndOwnerPsShows)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "the test above runs as an ordinary user already";
    }
    EXPECT_EQ(live::RunAs(65534, [this] { return CheckParityWithPs(m_children); }), "");
}

}  // namespace
