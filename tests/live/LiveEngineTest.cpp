// SPDX-License-Identifier: GPL-2.0-or-later
// The engine walking the live machine through both back ends.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <set>
#include <string>
#include <vector>

#include "engine/Kestrove.h"
#include "platform/System.h"
#include "platform/linux/LinuxSystem.h"
#include "tests/live/LiveChildren.h"
#include "tests/live/LiveWalk.h"

namespace {

// Every option bit at once, for walks that read everything they can.
constexpr std::uint32_t kAllOptions =
    EngineOption::Owner | EngineOption::CommandLine | EngineOption::Modules | EngineOption::VersionInfo;

std::wstring OwnAccount()
{
    // As root the expected account is "SYSTEM", otherwise the passwd name of the effective uid.
    return ::geteuid() == 0 ? L"SYSTEM" : live::Wide(live::PasswdName(::geteuid()));
}

std::string Describe(std::int32_t backEnd, std::uint32_t options)
{
    // For example, Describe(EnumMethod::Toolhelp, 0) gives "Toolhelp, options 0" for the trace of
    // a failure.
    return (backEnd == EnumMethod::Psapi ? "PSAPI" : "Toolhelp") + std::string(", options ") + std::to_string(options);
}

class LiveEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::setlocale(LC_ALL, "C.UTF-8");
        ASSERT_TRUE(m_program.Valid());
        m_arguments = live::WaitingShellArguments(m_program.Path());
        auto started = live::CChild::Start(m_program.Path(), m_arguments);
        ASSERT_TRUE(started.has_value());
        m_child.emplace(std::move(*started));
        m_startedAt = live::NowAsFileTime();
        // The handles are counted after the child has started, so TearDown compares only the
        // handles that the test body opened.
        m_handlesBefore = sys::NativeSystem().OpenHandleCount();
    }

    void TearDown() override
    {
        // Every process, snapshot and token handle of the walks was closed.
        EXPECT_EQ(sys::NativeSystem().OpenHandleCount(), m_handlesBefore);
    }

    sys::CScopedSystem m_scope{sys::NativeSystem()};
    live::CDeepProgram m_program;
    std::vector<std::string> m_arguments;
    // This is an optional because CChild has no default constructor. Being declared after
    // m_program, it is destroyed first, so the child is killed and reaped before its program's
    // directory is removed.
    std::optional<live::CChild> m_child;
    std::uint64_t m_startedAt = 0;
    std::size_t m_handlesBefore = 0;
};

TEST_F(LiveEngineTest, BothBackEndsAreAvailableAndToolhelpIsTheDefault)
{
    CKestrove engine;
    EXPECT_EQ(engine.AvailableBackEnds(), EnumMethod::Psapi | EnumMethod::Toolhelp);
    // A new engine reports both back ends and starts on Toolhelp.
    EXPECT_EQ(engine.CurrentBackEnd(), EnumMethod::Toolhelp);
}

TEST_F(LiveEngineTest, TheChildsRecordUnderEveryBackEndAndOption)
{
    const std::wstring path = live::Wide(m_program.Path());
    // The path must be longer than 255 characters, so every comparison with Cut255 below tests the
    // truncation.
    ASSERT_GT(path.size(), 255u);
    const std::uint32_t optionSets[] = {0,
                                        EngineOption::Owner,
                                        EngineOption::CommandLine,
                                        EngineOption::Modules,
                                        EngineOption::VersionInfo,
                                        EngineOption::Owner | EngineOption::CommandLine | EngineOption::VersionInfo,
                                        kAllOptions};
    for (std::int32_t backEnd : {EnumMethod::Psapi, EnumMethod::Toolhelp}) {
        for (std::uint32_t options : optionSets) {
            SCOPED_TRACE(Describe(backEnd, options));
            const std::vector<live::Record> records = live::Walk(backEnd, options);
            const live::Record* child = live::Find(records, static_cast<DWORD>(m_child->Pid()));
            ASSERT_NE(child, nullptr);
            EXPECT_EQ(child->fileName, live::Cut255(path));
            // Only Toolhelp fills in the parent id; PSAPI records keep 0.
            EXPECT_EQ(child->parentProcessId, backEnd == EnumMethod::Toolhelp ? static_cast<DWORD>(::getpid()) : 0u);

            EXPECT_EQ(child->hasCommandLine, (options & EngineOption::CommandLine) != 0);
            if (child->hasCommandLine) {
                EXPECT_EQ(child->commandLine, live::Wide(live::Joined(m_arguments)));
            }
            EXPECT_EQ(child->accountName, (options & EngineOption::Owner) != 0 ? OwnAccount() : L"");

            // Times and working set are read whatever the options.
            EXPECT_GE(child->creationTime, m_startedAt - 600'000'000);
            EXPECT_LE(child->creationTime, live::NowAsFileTime() + 20'000'000);
            EXPECT_GT(child->workingSetSize, 0u);
            EXPECT_GE(child->peakWorkingSetSize, child->workingSetSize);
            // No version resource in an ELF file.
            EXPECT_EQ(child->companyName, L"");
            EXPECT_EQ(child->fileDescription, L"");

            if ((options & EngineOption::Modules) == 0) {
                EXPECT_TRUE(child->modules.empty());
                continue;
            }
            // With Modules, the executable comes first, truncated like the file name, and libc is
            // among the modules. The set check finds any module listed twice.
            ASSERT_FALSE(child->modules.empty());
            EXPECT_EQ(child->modules.front(), live::Cut255(path));
            EXPECT_TRUE(std::any_of(child->modules.begin(), child->modules.end(), [](const std::wstring& m) {
                return m.find(L"/libc.so") != std::wstring::npos;
            }));
            const std::set<std::wstring> distinct(child->modules.begin(), child->modules.end());
            EXPECT_EQ(distinct.size(), child->modules.size());
        }
    }
}

// Under both back ends, each record needs a file name, no pid may appear twice, and no name may
// hold U+FFFD, the replacement character.
TEST_F(LiveEngineTest, EveryRecordOfAWalkHasAName)
{
    for (std::int32_t backEnd : {EnumMethod::Psapi, EnumMethod::Toolhelp}) {
        SCOPED_TRACE(Describe(backEnd, kAllOptions));
        const std::vector<live::Record> records = live::Walk(backEnd, kAllOptions);
        ASSERT_GT(records.size(), 2u);
        std::set<DWORD> ids;
        for (const live::Record& record : records) {
            EXPECT_FALSE(record.fileName.empty()) << record.processId;
            EXPECT_TRUE(ids.insert(record.processId).second) << "listed twice: " << record.processId;
            EXPECT_EQ(record.fileName.find(L'\xfffd'), std::wstring::npos) << record.processId;
        }
        // This very program, named by its executable.
        const live::Record* self = live::Find(records, static_cast<DWORD>(::getpid()));
        ASSERT_NE(self, nullptr);
        char own[4096] = {};
        // readlink writes no terminator; the zeroed buffer and the size less one leave one.
        ASSERT_GT(::readlink("/proc/self/exe", own, sizeof(own) - 1), 0);
        EXPECT_EQ(self->fileName, live::Cut255(live::Wide(own)));
    }
}

// The child is alive when the process list is taken and gone when its details are read.
TEST_F(LiveEngineTest, AProcessThatEndsDuringTheWalkStillGivesASoundRecord)
{
    for (std::int32_t backEnd : {EnumMethod::Psapi, EnumMethod::Toolhelp}) {
        SCOPED_TRACE(Describe(backEnd, kAllOptions));
        auto started = live::CChild::Start(m_program.Path(), m_arguments);
        ASSERT_TRUE(started.has_value());
        live::CChild ending(std::move(*started));
        const DWORD pid = static_cast<DWORD>(ending.Pid());
        ASSERT_GT(pid, 1u);
        // The process list is taken by the first step; the process ends right after.
        auto afterFirst = [&](std::size_t step) {
            if (step == 0) {
                // Stop closes the child's input and reaps it, so its pid names no process during
                // the later steps.
                ending.Stop();
            }
        };
        const std::vector<live::Record> records = live::Walk(backEnd, kAllOptions, afterFirst);
        const live::Record* gone = live::Find(records, pid);
        ASSERT_NE(gone, nullptr);
        if (backEnd == EnumMethod::Psapi) {
            // For PSAPI, the record of a vanished process carries this fixed text as its name.
            EXPECT_EQ(gone->fileName, L"N/A (security restriction) (error = 87)");
        } else {
            // Toolhelp keeps the short name and the parent that it took from the list.
            EXPECT_EQ(gone->fileName, L"kestrove-child");
            EXPECT_EQ(gone->parentProcessId, static_cast<DWORD>(::getpid()));
        }
        EXPECT_FALSE(gone->hasCommandLine);
        EXPECT_EQ(gone->accountName, L"");
        EXPECT_EQ(gone->creationTime, 0u);
        EXPECT_EQ(gone->workingSetSize, 0u);
        EXPECT_TRUE(gone->modules.empty());
    }
}

// This runs only as root, which may start the shell as uid 65534. The shell is the real one, not
// the deep copy, so its name is compared whole.
TEST_F(LiveEngineTest, AProcessOfAnotherUserShowsItsOwner)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to start a process as another user";
    }
    const std::string nobody = live::PasswdName(65534);
    ASSERT_FALSE(nobody.empty());
    char shell[4096] = {};
    ASSERT_NE(::realpath("/bin/sh", shell), nullptr);
    auto started = live::CChild::Start(shell, {shell, "-c", "echo running; read line"}, 65534);
    ASSERT_TRUE(started.has_value());
    live::CChild other(std::move(*started));
    for (std::int32_t backEnd : {EnumMethod::Psapi, EnumMethod::Toolhelp}) {
        SCOPED_TRACE(Describe(backEnd, kAllOptions));
        const std::vector<live::Record> records = live::Walk(backEnd, kAllOptions);
        const live::Record* record = live::Find(records, static_cast<DWORD>(other.Pid()));
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->fileName, live::Wide(shell));
        EXPECT_EQ(record->accountName, live::Wide(nobody));
        // The arguments are joined with blanks and no quoting, as Joined gives them.
        EXPECT_EQ(record->commandLine, live::Wide(std::string(shell) + " -c echo running; read line"));
        EXPECT_NE(record->creationTime, 0u);
    }
}

}  // namespace
