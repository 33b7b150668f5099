// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "WalkHelpers.h"

namespace {

class Emulated : public EngineTest {
protected:
    // Replaces the whole list. Engine() passes the engine the address of this member, not a copy,
    // so the list must be set before the walk it is meant for.
    void SetList(EmulatedProcessList list) { m_list = std::move(list); }

    // An engine in emulation mode, replaying the test's list.
    std::unique_ptr<CKestrove> Engine()
    {
        auto engine = std::make_unique<CKestrove>();
        // The engine is given the list's address, so m_list has to outlive it. Passing nullptr
        // instead, as the last test does, hands the engine back to the live fake system.
        engine->ReplayProcesses(&m_list);
        return engine;
    }

    // Owned by the fixture, so it lives through the whole test body and outlasts every engine made
    // from it.
    EmulatedProcessList m_list;
};

TEST_F(Emulated, YieldsTheListInOrderWithItsTexts)
{
    // The fourth field is the process id, checked below as i + 1. The second entry has empty
    // company and description texts, to show that empty texts pass through as empty.
    SetList({{"C:\\Program Files\\AV\\avguard.exe", "Avira GmbH", "Antivirus Guard", 1},
             {"svchost.exe", "", "", 2},
             {"fw.exe", "Vendor", "Firewall", 3}});
    // Live processes are never looked at.
    Processes().Add(4, L"C:\\live.exe");
    {
        const auto engine = Engine();
        // Owner, command line and modules are all asked for. The loop below shows that none of
        // them is filled for an emulated entry.
        engine->SetOption(EngineOption::Owner | EngineOption::CommandLine | EngineOption::Modules, 1);
        const std::vector<Seen> seen = Walk(*engine);
        ASSERT_EQ(seen.size(), 3u);
        EXPECT_EQ(seen[0].name, L"C:\\Program Files\\AV\\avguard.exe");
        EXPECT_EQ(seen[0].company, L"Avira GmbH");
        EXPECT_EQ(seen[0].description, L"Antivirus Guard");
        EXPECT_EQ(seen[1].name, L"svchost.exe");
        EXPECT_TRUE(seen[1].company.empty());
        EXPECT_EQ(seen[2].description, L"Firewall");
        // Each emulated entry carries only its name, id and version texts. Parent, account,
        // command line, creation time and modules all stay at their empty or zero values.
        for (std::size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].id, i + 1);
            EXPECT_EQ(seen[i].parent, 0u);
            EXPECT_TRUE(seen[i].account.empty());
            EXPECT_FALSE(seen[i].hasCommandLine);
            EXPECT_TRUE(IsZero(seen[i].creation));
            EXPECT_TRUE(seen[i].modules.empty());
        }
        // A walk that has run to its end leaves the shared cursor at the list's size, here 3.
        EXPECT_EQ(TheEmulatedProcessCursor(), 3u);
    }
    // Emulation opens no live process. Once the engine is gone, nothing it took from the fake
    // system is still held.
    EXPECT_EQ(Processes().OpenProcessCount(), 0);
    ExpectAllReleased();
}

TEST_F(Emulated, NoProcessesWhenListEmptyOrNoBackEnd)
{
    // Live processes do not stand in for an empty list.
    Processes().Add(4, L"C:\\live.exe");
    // An empty list makes both FirstProcess and NextProcess fail, although a live process exists.
    SetList({});
    {
        const auto engine = Engine();
        CKestrove::CProcessEntry record;
        EXPECT_FALSE(engine->FirstProcess(record));
        EXPECT_FALSE(engine->NextProcess(record));
    }
    SetList({{"a.exe", "", "", 1}});
    const auto engine = Engine();
    CKestrove::CProcessEntry record;
    // Back end 0 yields nothing even with a non-empty list. FirstProcess then leaves the file name
    // as an empty text.
    engine->ChooseBackEnd(0);
    EXPECT_FALSE(engine->FirstProcess(record));
    EXPECT_EQ(record.fileName[0], L'\0');
}

TEST_F(Emulated, VersionTextsFromTheListWhateverTheOption)
{
    SetList({{"a.exe", "Company A", "Description A", 1}});
    // Once with version info off and once on. The texts come from the list both times, so no file
    // is read for them.
    for (int on : {0, 1}) {
        const auto engine = Engine();
        engine->SetOption(EngineOption::VersionInfo, on);
        const std::vector<Seen> seen = Walk(*engine);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].company, L"Company A") << on;
        EXPECT_EQ(seen[0].description, L"Description A") << on;
    }
}

TEST_F(Emulated, StepClearsWhatALiveWalkLeft)
{
    // A live walk first fills the shared record with a command line, an account and a creation
    // time. Working set and parent are then set by hand, to see which fields the emulated step
    // overwrites.
    Processes().Add(40, L"C:\\live.exe").account = L"SYSTEM";
    Processes().Find(40)->SetCommandLine(L"live.exe");
    Processes().Find(40)->creationTime = Time(5);
    CKestrove::CProcessEntry record;
    {
        CKestrove engine;
        engine.SetOption(EngineOption::Owner | EngineOption::CommandLine, 1);
        ASSERT_TRUE(engine.FirstProcess(record));
        ASSERT_NE(record.commandLine, nullptr);
        ASSERT_EQ(Text(record.accountName), L"SYSTEM");
        record.workingSetSize = 99;
        record.parentProcessId = 17;
    }
    SetList({{"emulated.exe", "", "", 1}});
    const auto engine = Engine();
    // The same record object is reused, so any field the emulated FirstProcess does not reset
    // would still hold the live walk's value.
    ASSERT_TRUE(engine->FirstProcess(record));
    EXPECT_EQ(Text(record.fileName), L"emulated.exe");
    EXPECT_EQ(record.processId, 1u);
    EXPECT_EQ(record.commandLine, nullptr);
    EXPECT_EQ(record.accountName[0], L'\0');
    EXPECT_TRUE(IsZero(record.creationTime));
    // The hand-set working set of 99 is reset to 0.
    EXPECT_EQ(record.workingSetSize, 0u);
    // The parent id is not the emulated step's to touch.
    EXPECT_EQ(record.parentProcessId, 17u);
}

TEST_F(Emulated, TextsAreWidenedFromTheUsersCodePageAndCut)
{
    m_fake.SetCodePage(sys::FakeCodePage::Latin1);
    // Bytes above 0x7F are read in the fake's Latin-1 code page. The second name is 300
    // characters, longer than the record can hold.
    SetList({{"caf\xe9.exe", "Soci\xe9t\xe9", "", 1}, {std::string(300, 'n'), "", "", 2}});
    const std::vector<Seen> seen = Walk(*Engine());
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].name, L"caf\u00e9.exe");
    EXPECT_EQ(seen[0].company, L"Soci\u00e9t\u00e9");
    // The 300-character name is cut to its first 255 characters rather than rejected.
    EXPECT_EQ(seen[1].name, std::wstring(255, L'n'));
}

TEST_F(Emulated, CursorBelongsToTheProgram)
{
    SetList({{"a.exe", "", "", 1}, {"b.exe", "", "", 2}, {"c.exe", "", "", 3}});
    CKestrove::CProcessEntry record;
    {
        // FirstProcess puts the cursor at a.exe. The cursor is kept outside the engine, so
        // destroying this engine does not reset it.
        const auto first = Engine();
        ASSERT_TRUE(first->FirstProcess(record));
    }
    // A new engine goes on where the walk stands; FirstProcess starts it again.
    const auto second = Engine();
    // A new engine's NextProcess continues from the cursor left by the first engine and so yields
    // b.exe.
    ASSERT_TRUE(second->NextProcess(record));
    EXPECT_EQ(Text(record.fileName), L"b.exe");
    ASSERT_TRUE(second->FirstProcess(record));
    EXPECT_EQ(Text(record.fileName), L"a.exe");
    // The cursor holds the index of the entry just returned, so after FirstProcess it is 0.
    EXPECT_EQ(TheEmulatedProcessCursor(), 0u);
    ASSERT_TRUE(second->NextProcess(record));
    ASSERT_TRUE(second->NextProcess(record));
    // Past the end, NextProcess keeps failing. The record still holds the last entry it was given,
    // c.exe.
    EXPECT_FALSE(second->NextProcess(record));
    EXPECT_FALSE(second->NextProcess(record));
    EXPECT_EQ(Text(record.fileName), L"c.exe");
}

TEST_F(Emulated, ListHandedBackGoesBackToTheLiveSystem)
{
    SetList({{"emulated.exe", "", "", 1}});
    Processes().Add(40, L"C:\\live.exe");
    const auto engine = Engine();
    CKestrove::CProcessEntry record;
    ASSERT_TRUE(engine->FirstProcess(record));
    EXPECT_EQ(Text(record.fileName), L"emulated.exe");
    // With nullptr the emulated list is dropped. The next FirstProcess walks the live fake system
    // and reports process 40.
    engine->ReplayProcesses(nullptr);
    ASSERT_TRUE(engine->FirstProcess(record));
    EXPECT_EQ(Text(record.fileName), L"C:\\live.exe");
    EXPECT_EQ(record.processId, 40u);
}

}  // namespace
