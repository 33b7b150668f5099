// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineFixture.h"
#include "platform/ProcessCalls.h"

namespace {

// A library, or one function in it, that the fake system removes before the engine is made.
struct Removal {
    const wchar_t* library;
    const char* function;  // null: the whole library
};

// The available values read as bits: 1 is left when kernel32 is removed, 2 when psapi is removed,
// and 3 with both. Removing GetProcessMemoryInfo alone keeps 3, so the psapi back end does not
// need it. The default is 2 whenever it is available, otherwise 1, otherwise 0.
struct BackEndCase {
    const char* name;
    std::vector<Removal> removed;
    std::int32_t available;
    std::int32_t defaultMethod;
};

class BackEnds : public EngineTest, public ::testing::WithParamInterface<BackEndCase> {};

TEST_P(BackEnds, AvailabilityAndDefault)
{
    // Removals come first, because the expectations right after construction show the engine has
    // already settled what is available.
    for (const Removal& r : GetParam().removed) {
        if (r.function == nullptr) {
            Core().RemoveLibrary(r.library);
        } else {
            Core().RemoveFunction(r.library, r.function);
        }
    }
    {
        // The engine lives in an inner scope so that its destructor has run before
        // ExpectAllReleased checks what it gave back.
        CKestrove engine;
        EXPECT_EQ(engine.AvailableBackEnds(), GetParam().available);
        EXPECT_EQ(engine.CurrentBackEnd(), GetParam().defaultMethod);
        EXPECT_EQ(engine.Options(), 0u);
        EXPECT_EQ(engine.Capacity(), 256u);
    }
    ExpectAllReleased();
}

INSTANTIATE_TEST_SUITE_P(
    Engine, BackEnds,
    ::testing::Values(
        BackEndCase{"Both", {}, 3, 2},
        BackEndCase{"NoPsapi", {{L"PSAPI", nullptr}}, 2, 2},
        BackEndCase{"NoKernel32", {{L"kernel32.dll", nullptr}}, 1, 1},
        BackEndCase{"Neither", {{L"psapi", nullptr}, {L"kernel32", nullptr}}, 0, 0},
        BackEndCase{"NoEnumProcesses", {{L"psapi", "EnumProcesses"}}, 2, 2},
        BackEndCase{"NoModuleList", {{L"psapi", sys::kModuleListFunction}}, 2, 2},
        BackEndCase{"NoModuleFileName", {{L"psapi", "GetModuleFileNameExW"}}, 2, 2},
        BackEndCase{"NoMemoryInfoStillPsapi", {{L"psapi", "GetProcessMemoryInfo"}}, 3, 2},
        BackEndCase{"NoMemoryInfoOnlyPsapi", {{L"psapi", "GetProcessMemoryInfo"}, {L"kernel32", nullptr}}, 1, 1},
        BackEndCase{"NoSnapshot", {{L"kernel32", "CreateToolhelp32Snapshot"}}, 1, 1},
        BackEndCase{"NoProcess32First", {{L"kernel32", "Process32FirstW"}}, 1, 1},
        BackEndCase{"NoProcess32Next", {{L"kernel32", "Process32NextW"}}, 1, 1},
        BackEndCase{"NoModule32First", {{L"kernel32", "Module32FirstW"}}, 1, 1},
        BackEndCase{"NoModule32Next", {{L"kernel32", "Module32NextW"}, {L"psapi", "EnumProcesses"}}, 0, 0}),
    [](const ::testing::TestParamInfo<BackEndCase>& info) { return std::string(info.param.name); });

struct ChoiceCase {
    bool psapiOnly;
    std::int32_t requested;
    std::int32_t result;
};

// ChooseBackEnd returns the back end now in use. With only psapi left, requests for 2 or 3 fall to
// 1, while 0, meaning none, is always accepted.
TEST_F(EngineTest, ChooseBackEndTakesOnlyWhatIsAvailable)
{
    const ChoiceCase cases[] = {
        {false, 1, 1}, {false, 2, 2}, {false, 3, 3}, {false, 0, 0},
        {true, 2, 1},  {true, 3, 1},  {true, 1, 1},  {true, 0, 0},
    };
    for (const ChoiceCase& c : cases) {
        // Each case has its own fake system and scope, so a library removed in one case stays
        // present in the next.
        sys::CFakeSystem fake;
        if (c.psapiOnly) {
            fake.Core().RemoveLibrary(L"kernel32");
        }
        sys::CScopedSystem scope(fake);
        CKestrove engine;
        EXPECT_EQ(engine.ChooseBackEnd(c.requested), c.result) << c.psapiOnly << " " << c.requested;
        EXPECT_EQ(engine.CurrentBackEnd(), c.result);
    }
}

// After choosing 0, a request for 2 (unavailable without kernel32) and one for 4 (not a known
// value) are refused and leave 0 in place; 1 is then accepted.
TEST_F(EngineTest, RejectedChoiceKeepsTheEarlierOne)
{
    Core().RemoveLibrary(L"kernel32");
    CKestrove engine;
    ASSERT_EQ(engine.ChooseBackEnd(0), 0);
    EXPECT_EQ(engine.ChooseBackEnd(2), 0);
    EXPECT_EQ(engine.ChooseBackEnd(4), 0);
    EXPECT_EQ(engine.ChooseBackEnd(1), 1);
}

// With no back end chosen, every enumeration call returns false, the record's file name stays
// empty, and no process handle is left open.
TEST_F(EngineTest, NoBackEndYieldsNoProcess)
{
    Processes().Add(4, L"C:\\Windows\\System32\\smss.exe");
    {
        CKestrove engine;
        ASSERT_EQ(engine.ChooseBackEnd(0), 0);
        CKestrove::CProcessEntry record;
        EXPECT_FALSE(engine.FirstProcess(record));
        EXPECT_FALSE(engine.NextProcess(record));
        CKestrove::CModuleEntry module;
        EXPECT_FALSE(engine.FirstModule(4, module));
        EXPECT_FALSE(engine.NextModule(4, module));
        EXPECT_EQ(record.fileName[0], L'\0');
    }
    EXPECT_EQ(Processes().OpenProcessCount(), 0);
    ExpectAllReleased();
}

// The second argument only selects set or clear: any nonzero value, such as 5, sets the bits
// given, and zero clears them; bits not named keep their state.
TEST_F(EngineTest, SetOptionSetsAndClearsOnlyTheBitsGiven)
{
    CKestrove engine;
    engine.SetOption(EngineOption::VersionInfo, 1);
    engine.SetOption(EngineOption::Owner, 1);
    engine.SetOption(EngineOption::VersionInfo, 0);
    EXPECT_EQ(engine.Options(), EngineOption::Owner);
    engine.SetOption(EngineOption::Modules | EngineOption::CommandLine, 5);
    EXPECT_EQ(engine.Options(), EngineOption::Owner | EngineOption::Modules | EngineOption::CommandLine);
    engine.SetOption(EngineOption::Owner | EngineOption::Modules, 0);
    EXPECT_EQ(engine.Options(), EngineOption::CommandLine);
}

}  // namespace
