// SPDX-License-Identifier: GPL-2.0-or-later
// The engine walking the live Windows system through both back ends, the real
// psapi.dll and kernel32 bound by name.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine/Kestrove.h"
#include "platform/System.h"
#include "platform/win32/Win32System.h"
#include "tests/live/win32/LiveChild.h"
#include "tests/platform/win32/OpenHandles.h"

namespace {

constexpr std::uint32_t kAllOptions =
    EngineOption::Owner | EngineOption::CommandLine | EngineOption::Modules | EngineOption::VersionInfo;

std::string Describe(std::int32_t backEnd, std::uint32_t options)
{
    // The label names the back end and the option bits, so a failed check inside a loop shows
    // which walk it came from; for example, Psapi with no options gives "PSAPI, options 0".
    return (backEnd == EnumMethod::Psapi ? "PSAPI" : "Toolhelp") + std::string(", options ") + std::to_string(options);
}

bool UnderFolder(const std::wstring& path, const std::wstring& folder)
{
    // Both sides are case-folded, and the folder gets a trailing backslash so that a sibling such
    // as C:\WindowsApps does not count as lying under C:\Windows.
    return live::Folded(path).starts_with(live::Folded(folder) + L"\\");
}

bool HasModule(const std::vector<std::wstring>& modules, const std::wstring& name)
{
    return std::any_of(modules.begin(), modules.end(), [&](const std::wstring& m) {
        // A module counts only when its last path part is exactly the name and it lies under the
        // Windows directory, so neither myntdll.dll nor a copy of ntdll.dll kept elsewhere would
        // pass.
        return live::Folded(m).ends_with(L"\\" + name) && UnderFolder(m, live::WindowsDirectory());
    });
}

class LiveEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An empty path means the program copy could not be made, and the assertion stops the test
        // before a child is started.
        ASSERT_FALSE(m_program.Path().empty());
        m_commandLine = live::ChildCommandLine(m_program.Path());
        // The time is taken before the child starts, so the child's creation time is expected at
        // or after it, within the tolerance the checks allow.
        m_startedAt = live::NowAsFileTime();
        auto started = live::CChild::Start(m_program.Path(), m_commandLine);
        ASSERT_TRUE(started.has_value());
        m_child.emplace(std::move(*started));
        // GoogleTest keeps a handle for its per-thread trace stack from the first
        // SCOPED_TRACE on: made here, it is in the count before and after.
        { SCOPED_TRACE("warm-up"); }
        // The count is taken after the child is running. TearDown runs before the members are
        // destroyed, so the child's own handles are still open in both counts and only handles the
        // walk opened would differ.
        m_handlesBefore = OpenHandleCount();
        // The engine binds psapi.dll and kernel32 at run time, so the list of loaded modules must
        // match again once every engine is gone.
        m_modulesBefore = live::LoadedModules();
        ASSERT_GT(m_handlesBefore, 0u);
    }

    void TearDown() override
    {
        // Every process, snapshot and token handle was closed, every library freed.
        EXPECT_EQ(OpenHandleCount(), m_handlesBefore);
        EXPECT_EQ(live::LoadedModules(), m_modulesBefore);
    }

    // The scope is the first member, so it is built before the program copy and the child and
    // destroyed after them.
    sys::CScopedSystem m_scope{sys::NativeSystem()};
    live::CProgramCopy m_program{KESTROVE_WAITING_CHILD, L"avguard child \u00e9.exe"};
    std::wstring m_commandLine;
    // The child can only come from the result of Start, so it is held in an optional and filled in
    // SetUp.
    std::optional<live::CChild> m_child;
    std::uint64_t m_startedAt = 0;
    DWORD m_handlesBefore = 0;
    std::vector<HMODULE> m_modulesBefore;
};

TEST_F(LiveEngineTest, BothBackEndsAreBoundFromTheSystemLibraries)
{
    CKestrove engine;
    EXPECT_EQ(engine.AvailableBackEnds(), EnumMethod::Psapi | EnumMethod::Toolhelp);
    // Both back ends are offered, and Toolhelp is the one in use before any choice is made.
    EXPECT_EQ(engine.CurrentBackEnd(), EnumMethod::Toolhelp);
}

TEST_F(LiveEngineTest, TheChildsRecordUnderEveryBackEndAndOption)
{
    // The options are tried with none set, each set alone, and all set together, so every field
    // can be shown to depend on its own option only.
    const std::uint32_t optionSets[] = {0,
                                        EngineOption::Owner,
                                        EngineOption::CommandLine,
                                        EngineOption::Modules,
                                        EngineOption::VersionInfo,
                                        kAllOptions};
    const std::wstring user = live::UserName();
    ASSERT_FALSE(user.empty());
    for (std::int32_t backEnd : {EnumMethod::Psapi, EnumMethod::Toolhelp}) {
        for (std::uint32_t options : optionSets) {
            SCOPED_TRACE(Describe(backEnd, options));
            const std::vector<live::Record> records = live::Walk(backEnd, options);
            const live::Record* child = live::Find(records, m_child->Pid());
            ASSERT_NE(child, nullptr);
            EXPECT_EQ(child->fileName, m_program.Path());
            // Only the Toolhelp snapshot reports the parent, which here is the test process; PSAPI
            // leaves the parent as 0.
            EXPECT_EQ(child->parentProcessId, backEnd == EnumMethod::Toolhelp ? ::GetCurrentProcessId() : 0u);

            EXPECT_EQ(child->hasCommandLine, (options & EngineOption::CommandLine) != 0);
            if (child->hasCommandLine) {
                EXPECT_EQ(child->commandLine, m_commandLine);
            }
            EXPECT_EQ(child->accountName, (options & EngineOption::Owner) != 0 ? user : L"");

            // Times and working set are read whatever the options.
            EXPECT_GE(child->creationTime, m_startedAt - 50'000'000);
            EXPECT_LE(child->creationTime, live::NowAsFileTime() + 50'000'000);
            EXPECT_EQ(child->exitTime, 0u);
            EXPECT_GT(child->workingSetSize, 0u);
            EXPECT_GE(child->peakWorkingSetSize, child->workingSetSize);
            // The child carries no version resource.
            EXPECT_EQ(child->companyName, L"");
            EXPECT_EQ(child->fileDescription, L"");

            // Without the Modules option the list must stay empty, and the module checks below do
            // not apply.
            if ((options & EngineOption::Modules) == 0) {
                EXPECT_TRUE(child->modules.empty());
                continue;
            }
            ASSERT_FALSE(child->modules.empty());
            // The image itself comes first in the module list.
            EXPECT_EQ(child->modules.front(), m_program.Path());
            EXPECT_TRUE(HasModule(child->modules, L"ntdll.dll"));
            EXPECT_TRUE(HasModule(child->modules, L"kernel32.dll"));
            const std::set<std::wstring> distinct(child->modules.begin(), child->modules.end());
            // A set holds each path once, so a smaller set than list means some module was listed
            // twice.
            EXPECT_EQ(distinct.size(), child->modules.size());
        }
    }
}

TEST_F(LiveEngineTest, EveryRecordOfAWalkHasANameAndThisProgramItsPath)
{
    wchar_t own[MAX_PATH + 1] = {};
    // The buffer has one more slot than MAX_PATH, and a return of 0 means the path could not be
    // read.
    ASSERT_GT(::GetModuleFileNameW(nullptr, own, MAX_PATH + 1), 0u);
    for (std::int32_t backEnd : {EnumMethod::Psapi, EnumMethod::Toolhelp}) {
        SCOPED_TRACE(Describe(backEnd, kAllOptions));
        const std::vector<live::Record> records = live::Walk(backEnd, kAllOptions);
        // The walk must see more than the test process and its child.
        ASSERT_GT(records.size(), 2u);
        std::set<DWORD> ids;
        for (const live::Record& record : records) {
            EXPECT_FALSE(record.fileName.empty()) << record.processId;
            // insert reports false for an id already present, which catches a process listed
            // twice.
            EXPECT_TRUE(ids.insert(record.processId).second) << "listed twice: " << record.processId;
        }
        const live::Record* self = live::Find(records, ::GetCurrentProcessId());
        ASSERT_NE(self, nullptr);
        // Both sides are folded and the module name is made a full path, so only a real difference
        // in the path fails.
        EXPECT_EQ(live::Folded(self->fileName), live::Folded(live::FullPath(own)));
        EXPECT_EQ(self->accountName, live::UserName());
    }
}

TEST_F(LiveEngineTest, AProcessThatEndsDuringTheWalkLeavesNoGarbage)
{
    for (std::int32_t backEnd : {EnumMethod::Psapi, EnumMethod::Toolhelp}) {
        SCOPED_TRACE(Describe(backEnd, kAllOptions));
        auto started = live::CChild::Start(m_program.Path(), m_commandLine);
        ASSERT_TRUE(started.has_value());
        // This second child belongs to this test alone and is ended partway through the walk; the
        // fixture's child keeps running.
        live::CChild ending(std::move(*started));
        const DWORD pid = ending.Pid();
        // The process list is taken by the first step; the process ends right after.
        // Real Windows lets go of an ended process as soon as its last handle closes;
        // Wine lets it be opened for about half a second more, so the test waits for
        // that to pass, and the walk meets the process as Windows would leave it.
        auto afterFirst = [&](std::size_t step) {
            // The hook acts only after step 0, once the walk has taken its process list and
            // recorded the first process.
            if (step == 0) {
                ending.Stop();
                // OpenProcess is tried up to 500 times, 10 ms apart, for at most about five
                // seconds. The loop stops at the first failure, once the ended process can no
                // longer be opened.
                for (int i = 0; i < 500; ++i) {
                    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
                    if (process == nullptr) {
                        break;
                    }
                    ::CloseHandle(process);
                    ::Sleep(10);
                }
            }
        };
        const std::vector<live::Record> records = live::Walk(backEnd, kAllOptions, afterFirst);
        const live::Record* gone = live::Find(records, pid);
        ASSERT_NE(gone, nullptr);
        if (backEnd == EnumMethod::Psapi) {
            // PSAPI cannot open the ended process to read its image, so the record carries the
            // engine's error text as its name.
            EXPECT_EQ(gone->fileName, L"N/A (security restriction) (error = 87)");
        } else {
            // Toolhelp falls back on the snapshot's bare name.
            EXPECT_EQ(gone->fileName, L"avguard child \u00e9.exe");
            EXPECT_EQ(gone->parentProcessId, ::GetCurrentProcessId());
        }
        // Nothing else could be read, so every detail keeps its empty or zero value and nothing
        // from an earlier process is left in the record.
        EXPECT_FALSE(gone->hasCommandLine);
        EXPECT_EQ(gone->accountName, L"");
        EXPECT_EQ(gone->creationTime, 0u);
        EXPECT_EQ(gone->workingSetSize, 0u);
        EXPECT_TRUE(gone->modules.empty());
        EXPECT_EQ(gone->companyName, L"");
    }
}

TEST_F(LiveEngineTest, TheSystemLibrariesAreLetGoWithTheEngine)
{
    // psapi.dll may already be loaded before the engine exists, so the check compares with that
    // earlier state rather than expecting it to be gone.
    const bool psapiBefore = ::GetModuleHandleW(L"psapi.dll") != nullptr;
    {
        CKestrove engine;
        EXPECT_NE(::GetModuleHandleW(L"psapi.dll"), nullptr);
        CKestrove::CProcessEntry entry;
        // One walk step uses the bound functions before the engine and its libraries are released.
        EXPECT_TRUE(engine.FirstProcess(entry));
    }
    EXPECT_EQ(::GetModuleHandleW(L"psapi.dll") != nullptr, psapiBefore);
}

}  // namespace
