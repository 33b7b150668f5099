// SPDX-License-Identifier: GPL-2.0-or-later
// A process of the other pointer size than this build's: a child built with the other
// compiler.
#include <gtest/gtest.h>

#include "engine/Kestrove.h"
#include "platform/System.h"
#include "platform/win32/Win32System.h"
#include "tests/live/win32/LiveChild.h"

#ifdef KESTROVE_OTHER_WIDTH_CANNOT_RUN
// The machine under Wine runs 64-bit programs only, and a 32-bit Windows program
// needs Wine's 32-bit loader: the child cannot be started there.
TEST(OtherWidth, A32BitProcessIsReadThroughIts32BitEnvironmentBlock)
{
    GTEST_SKIP() << "this machine runs 64-bit programs only: Wine cannot start a 32-bit child here";
}
#endif

#ifdef KESTROVE_OTHER_WIDTH_CHILD

namespace {

class OtherWidth : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_program.Path().empty());
        m_commandLine = live::ChildCommandLine(m_program.Path());
        auto started = live::CChild::Start(m_program.Path(), m_commandLine);
        ASSERT_TRUE(started.has_value());
        m_child.emplace(std::move(*started));
    }

    sys::CScopedSystem m_scope{sys::NativeSystem()};
    live::CProgramCopy m_program{KESTROVE_OTHER_WIDTH_CHILD, L"other width \u00e9.exe"};
    std::wstring m_commandLine;
    std::optional<live::CChild> m_child;
};

#ifdef _WIN64

// A 32-bit process seen from a 64-bit build: its command line is read through its
// 32-bit environment block, in the 32-bit layout. Real Windows names that block in
// the WOW64 information; Wine 8 gives only a flag there and keeps the block in the
// page after the 64-bit one, where the engine then looks. Both reach the same text.
TEST_F(OtherWidth, A32BitProcessIsReadThroughIts32BitEnvironmentBlock)
{
    BOOL wow64 = FALSE;
    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, m_child->Pid());
    ASSERT_NE(process, nullptr);
    ASSERT_TRUE(::IsWow64Process(process, &wow64));
    ::CloseHandle(process);
    ASSERT_TRUE(wow64);
    for (std::int32_t backEnd : {EnumMethod::Psapi, EnumMethod::Toolhelp}) {
        SCOPED_TRACE(backEnd);
        const std::vector<live::Record> records =
            live::Walk(backEnd, EngineOption::CommandLine | EngineOption::Owner);
        const live::Record* child = live::Find(records, m_child->Pid());
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->fileName, m_program.Path());
        EXPECT_TRUE(child->hasCommandLine);
        EXPECT_EQ(child->commandLine, m_commandLine);
        EXPECT_EQ(child->accountName, live::UserName());
        EXPECT_NE(child->creationTime, 0u);
    }
}

#else

// A 64-bit process seen from a 32-bit build: its image and its modules are beyond the
// build's reach (the basic information names no environment block, the module list
// and the module snapshot fail), so the record names it by what can be read, the
// error text under PSAPI and the snapshot's name under Toolhelp, with no command line
// and no modules; owner and times come from the system.
TEST_F(OtherWidth, A64BitProcessIsListedWithoutWhatA32BitBuildCannotRead)
{
    const std::uint32_t options = EngineOption::CommandLine | EngineOption::Owner | EngineOption::Modules;
    for (std::int32_t backEnd : {EnumMethod::Psapi, EnumMethod::Toolhelp}) {
        SCOPED_TRACE(backEnd);
        const std::vector<live::Record> records = live::Walk(backEnd, options);
        const live::Record* child = live::Find(records, m_child->Pid());
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->fileName, backEnd == EnumMethod::Psapi ? L"N/A (error)" : L"other width \u00e9.exe");
        EXPECT_FALSE(child->hasCommandLine);
        EXPECT_TRUE(child->modules.empty());
        EXPECT_EQ(child->accountName, live::UserName());
        EXPECT_NE(child->creationTime, 0u);
    }
}

#endif

}  // namespace

#endif
