// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WalkHelpers.h"

namespace {

const wchar_t kSmss[] = L"C:\\Windows\\System32\\smss.exe";
const wchar_t kExplorer[] = L"C:\\Windows\\explorer.exe";
const wchar_t kAgent[] = L"C:\\Program Files\\Vendor\\agent.exe";

// Walks adds one shared population to EngineTest; AddSystem gives each process a different mix of
// readable and unreadable details, so the tests can tell the back ends apart by what each one
// reports.
class Walks : public EngineTest {
protected:
    // The idle process, then three ordinary processes.
    void AddSystem()
    {
        Processes().AddIdleProcess();
        // smss gets every detail the fake can hold, so a back end that reads times, memory,
        // account and command line shows all of them on this record.
        sys::FakeProcess& smss = Processes().Add(4, kSmss);
        smss.parentId = 0;
        smss.account = L"SYSTEM";
        smss.creationTime = Time(100);
        smss.userTime = Time(11);
        smss.kernelTime = Time(22);
        smss.peakWorkingSetSize = 4096;
        smss.workingSetSize = 2048;
        smss.SetCommandLine(L"\\SystemRoot\\System32\\smss.exe");
        // Parent 1100 is not in the list at all; the Toolhelp test still expects 1100, so the
        // parent id is passed through as given and never checked against the listing.
        sys::FakeProcess& explorer = Processes().Add(1200, kExplorer);
        explorer.parentId = 1100;
        explorer.account = L"alice";
        explorer.creationTime = Time(200);
        explorer.AddModule(L"C:\\Windows\\System32\\ntdll.dll").AddModule(L"C:\\Windows\\System32\\kernel32.dll");
        // agent cannot be opened (ERROR_ACCESS_DENIED, which is 5), so it shows only what can be
        // learned without a process handle.
        sys::FakeProcess& agent = Processes().Add(1300, kAgent);
        agent.parentId = 4;
        agent.openError = ERROR_ACCESS_DENIED;
        // The program itself, whose modules a module snapshot of id 0 would list.
        Processes().Add(Core().CurrentProcessId(), L"C:\\Program Files\\Kestrove\\kestrove.exe");
    }
};

// No options are set here, so only the name, times and memory figures are expected on each record.
// PSAPI reports ids in the order they were added, and it has no parent ids to give.
TEST_F(Walks, PsapiYieldsEveryIdInOrderWithoutParents)
{
    AddSystem();
    {
        CKestrove engine;
        ASSERT_EQ(engine.ChooseBackEnd(EnumMethod::Psapi), EnumMethod::Psapi);
        const std::vector<Seen> seen = Walk(engine);
        // Five records: the idle process, smss, explorer, agent and the program's own process
        // added last by AddSystem.
        ASSERT_EQ(seen.size(), 5u);
        EXPECT_EQ(seen[0].id, 0u);
        // Opening id 0 fails with error 87, and the failure text takes the place of the name.
        EXPECT_EQ(seen[0].name, L"N/A (security restriction) (error = 87)");
        EXPECT_EQ(seen[1].id, 4u);
        EXPECT_EQ(seen[1].name, kSmss);
        // Each Time(n) comes back as n in the low part, which shows the times were read from the
        // opened process.
        EXPECT_EQ(seen[1].creation.dwLowDateTime, 100u);
        EXPECT_EQ(seen[1].user.dwLowDateTime, 11u);
        EXPECT_EQ(seen[1].kernel.dwLowDateTime, 22u);
        EXPECT_EQ(seen[1].peak, 4096u);
        EXPECT_EQ(seen[1].workingSet, 2048u);
        EXPECT_EQ(seen[2].id, 1200u);
        EXPECT_EQ(seen[2].name, kExplorer);
        EXPECT_EQ(seen[3].id, 1300u);
        EXPECT_EQ(seen[3].name, L"N/A (security restriction) (error = 5)");
        // agent could not be opened, so its times stay zero instead of holding stale values.
        EXPECT_TRUE(IsZero(seen[3].creation));
        for (const Seen& s : seen) {
            EXPECT_EQ(s.parent, 0u) << s.id;
            EXPECT_TRUE(s.modules.empty());
            EXPECT_FALSE(s.hasCommandLine);
            EXPECT_TRUE(s.account.empty());
        }
        // Every process handle is closed within its step.
        EXPECT_EQ(Processes().OpenHandleCount(), 0u);
    }
    // Checked after the engine's scope ends, so everything it still held at that point must have
    // been given back by its destructor.
    ExpectAllReleased();
}

// Toolhelp is the back end a new engine starts with; it gives snapshot names and parent ids, and
// here it also reads owner, command line and modules.
TEST_F(Walks, ToolhelpNamesFromSnapshotsAndKeepsParents)
{
    AddSystem();
    {
        CKestrove engine;
        ASSERT_EQ(engine.CurrentBackEnd(), EnumMethod::Toolhelp);
        // The flags are combined into one mask, and the value 1 turns all three on together.
        engine.SetOption(EngineOption::Owner | EngineOption::CommandLine | EngineOption::Modules, 1);
        const std::vector<Seen> seen = Walk(engine);
        ASSERT_EQ(seen.size(), 5u);

        // The idle process: its snapshot name, ids 0, nothing read of it.
        EXPECT_EQ(seen[0].name, L"[System Process]");
        EXPECT_EQ(seen[0].id, 0u);
        EXPECT_EQ(seen[0].parent, 0u);
        EXPECT_TRUE(seen[0].account.empty());
        EXPECT_FALSE(seen[0].hasCommandLine);
        EXPECT_TRUE(IsZero(seen[0].creation));
        EXPECT_TRUE(seen[0].modules.empty());

        EXPECT_EQ(seen[1].name, kSmss);
        EXPECT_EQ(seen[1].account, L"SYSTEM");
        EXPECT_EQ(seen[1].commandLine, L"\\SystemRoot\\System32\\smss.exe");
        EXPECT_EQ(seen[1].workingSet, 2048u);
        // smss has no added modules, so its list is only its own image. The main image always
        // comes first.
        EXPECT_EQ(seen[1].modules, std::vector<std::wstring>{kSmss});

        EXPECT_EQ(seen[2].name, kExplorer);
        EXPECT_EQ(seen[2].id, 1200u);
        EXPECT_EQ(seen[2].parent, 1100u);
        EXPECT_EQ(seen[2].account, L"alice");
        // The main image comes first, followed by the added modules in the order they were added.
        EXPECT_EQ(seen[2].modules, (std::vector<std::wstring>{kExplorer, L"C:\\Windows\\System32\\ntdll.dll",
                                                               L"C:\\Windows\\System32\\kernel32.dll"}));

        // Cannot be opened: the snapshot's bare name and parent, nothing else.
        EXPECT_EQ(seen[3].name, L"agent.exe");
        EXPECT_EQ(seen[3].id, 1300u);
        EXPECT_EQ(seen[3].parent, 4u);
        EXPECT_TRUE(seen[3].account.empty());
        EXPECT_FALSE(seen[3].hasCommandLine);
        EXPECT_TRUE(IsZero(seen[3].creation));
        EXPECT_TRUE(seen[3].modules.empty());

        // Between walks the engine holds its process snapshot and nothing else.
        EXPECT_EQ(Processes().OpenHandleCount(sys::FakeHandleKind::Process), 0u);
        EXPECT_EQ(Processes().OpenHandleCount(sys::FakeHandleKind::Token), 0u);
        // The single process snapshot is kept between walks, so FirstProcess and NextProcess can
        // resume from it.
        EXPECT_EQ(Processes().OpenHandleCount(sys::FakeHandleKind::ProcessSnapshot), 1u);

        // A second walk replaces the first one's snapshot.
        EXPECT_EQ(Walk(engine).size(), 5u);
        // Still one after the second walk: the old snapshot was closed before or when the new one
        // was taken.
        EXPECT_EQ(Processes().OpenHandleCount(sys::FakeHandleKind::ProcessSnapshot), 1u);
    }
    ExpectAllReleased();
}

// Toolhelp tries three sources for the name in turn: the module snapshot gives the full path, then
// PSAPI's GetModuleFileNameExW, and only then the bare name from the process snapshot.
TEST_F(Walks, ToolhelpFallsBackToPsapiThenToTheSnapshotName)
{
    struct Case {
        const char* what;
        bool removeModuleFileName;
        bool moduleSnapshot;
        std::wstring name;
    };
    const Case cases[] = {
        {"module snapshot", false, true, kAgent},
        {"PSAPI name", false, false, kAgent},
        {"snapshot name", true, false, L"agent.exe"},
    };
    for (const Case& c : cases) {
        // Each case builds its own fake system and makes it current through the scope, so agent is
        // the only process listed.
        sys::CFakeSystem fake;
        if (c.removeModuleFileName) {
            // With this function gone, the PSAPI fallback is unavailable and only the snapshot's
            // bare name remains.
            fake.Core().RemoveFunction(L"psapi", "GetModuleFileNameExW");
        }
        sys::FakeProcess& agent = fake.Processes().Add(1300, kAgent);
        agent.parentId = 77;
        agent.moduleSnapshot = c.moduleSnapshot;
        agent.creationTime = Time(5);
        sys::CScopedSystem scope(fake);
        {
            CKestrove engine;
            ASSERT_EQ(engine.CurrentBackEnd(), EnumMethod::Toolhelp) << c.what;
            const std::vector<Seen> seen = Walk(engine);
            ASSERT_EQ(seen.size(), 1u) << c.what;
            EXPECT_EQ(seen[0].name, c.name) << c.what;
            EXPECT_EQ(seen[0].id, 1300u) << c.what;
            EXPECT_EQ(seen[0].parent, 77u) << c.what;
            // The process could be opened in every case: its times are known.
            EXPECT_EQ(seen[0].creation.dwLowDateTime, 5u) << c.what;
        }
        EXPECT_EQ(fake.Processes().OpenHandleCount(), 0u) << c.what;
        // Any library the engine loaded for the fallback must be unloaded once the engine is gone.
        EXPECT_EQ(fake.Core().LoadedLibraryCount(), 0) << c.what;
    }
}

// The first EnumProcesses buffer of 1024 bytes holds 256 ids. With 300 processes it comes back
// full, so the engine asks again with 2048 bytes (512 ids), and Capacity keeps that size.
TEST_F(Walks, PsapiRefetchesAFullListWithMoreRoom)
{
    for (DWORD i = 0; i < 300; ++i) {
        // The ids run 8, 12, ..., 1204. Each process has its main image plus m.dll, which makes
        // two modules.
        Processes().Add(8 + 4 * i, L"C:\\p" + std::to_wstring(i) + L".exe").AddModule(L"C:\\m.dll");
    }
    {
        CKestrove engine;
        engine.ChooseBackEnd(EnumMethod::Psapi);
        engine.SetOption(EngineOption::Modules, 1);
        const std::vector<Seen> seen = Walk(engine);
        ASSERT_EQ(seen.size(), 300u);
        for (DWORD i = 0; i < 300; ++i) {
            EXPECT_EQ(seen[i].id, 8 + 4 * i);
            EXPECT_EQ(seen[i].name, L"C:\\p" + std::to_wstring(i) + L".exe");
            EXPECT_EQ(seen[i].modules.size(), 2u);
        }
        EXPECT_EQ(Processes().EnumProcessesBufferSizes(), (std::vector<DWORD>{1024, 2048}));
        EXPECT_EQ(engine.Capacity(), 512u);
        // Module lists are fetched at the grown size from the start.
        for (DWORD size : Processes().ModuleListBufferSizes()) {
            if (size != sizeof(HMODULE)) {
                EXPECT_EQ(size, 512 * sizeof(HMODULE));
            }
        }
    }
    ExpectAllReleased();
}

// 255 ids need 1020 bytes and leave the 1024-byte buffer one slot short of full, so a single call
// is enough and Capacity stays at 256.
TEST_F(Walks, PsapiTakesAListThatJustFits)
{
    for (DWORD i = 0; i < 255; ++i) {
        Processes().Add(8 + 4 * i, L"C:\\p.exe");
    }
    CKestrove engine;
    engine.ChooseBackEnd(EnumMethod::Psapi);
    EXPECT_EQ(Walk(engine).size(), 255u);
    EXPECT_EQ(Processes().EnumProcessesBufferSizes(), std::vector<DWORD>{1024});
    EXPECT_EQ(engine.Capacity(), 256u);
}

// Each module list is fetched first with a one-handle probe and then with 256 slots. 255 modules
// fit. Exactly 256 fill every slot and trigger another fetch with 512, and so does 257.
TEST_F(Walks, ModuleListOfExactly256IsFetchedTwice)
{
    struct Case {
        std::size_t modules;
        std::vector<DWORD> listSizes;
        DWORD capacity;
    };
    // Bytes per slot in a module-handle buffer.
    const DWORD h = sizeof(HMODULE);
    const Case cases[] = {
        {255, {h, 256 * h}, 256},
        {256, {h, 256 * h, 512 * h}, 512},
        {257, {h, 256 * h, 512 * h}, 512},
    };
    for (const Case& c : cases) {
        sys::CFakeSystem fake;
        sys::FakeProcess& p = fake.Processes().Add(40, L"C:\\big.exe");
        // The loop starts at 1 because the main image is already the first module, so the list
        // ends up holding exactly c.modules entries.
        for (std::size_t i = 1; i < c.modules; ++i) {
            p.AddModule(L"C:\\lib" + std::to_wstring(i) + L".dll");
        }
        sys::CScopedSystem scope(fake);
        {
            CKestrove engine;
            engine.ChooseBackEnd(EnumMethod::Psapi);
            engine.SetOption(EngineOption::Modules, 1);
            const std::vector<Seen> seen = Walk(engine);
            ASSERT_EQ(seen.size(), 1u);
            ASSERT_EQ(seen[0].modules.size(), c.modules) << c.modules;
            EXPECT_EQ(seen[0].modules[0], L"C:\\big.exe");
            EXPECT_EQ(seen[0].modules.back(), L"C:\\lib" + std::to_wstring(c.modules - 1) + L".dll");
            EXPECT_EQ(fake.Processes().ModuleListBufferSizes(), c.listSizes) << c.modules;
            EXPECT_EQ(engine.Capacity(), c.capacity) << c.modules;
        }
        EXPECT_EQ(fake.Processes().OpenHandleCount(), 0u);
    }
}

TEST_F(Walks, PsapiModuleWalkOutcomes)
{
    sys::FakeProcess& p = Processes().Add(40, L"C:\\app.exe");
    p.AddModule(L"C:\\a.dll").AddModule(L"C:\\b.dll").AddModule(L"C:\\c.dll");
    // Entry 1 is a.dll, because entry 0 is the main image. Its name cannot be read, so a
    // placeholder stands in for it and the walk goes on.
    p.modules[1].nameReadable = false;
    // One open for the record, one for the handle list, then one per module: the
    // process ends after the third module was read.
    p.callsBeforeExit = 5;
    {
        CKestrove engine;
        engine.ChooseBackEnd(EnumMethod::Psapi);
        engine.SetOption(EngineOption::Modules, 1);
        const std::vector<Seen> seen = Walk(engine);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].name, L"C:\\app.exe");
        // c.dll is missing: the process ended before its name was read, and that step adds
        // nothing, not even a placeholder.
        EXPECT_EQ(seen[0].modules, (std::vector<std::wstring>{L"C:\\app.exe", L"N/A (error)", L"C:\\b.dll"}));
    }
    ExpectAllReleased();
}

// Under Toolhelp the process ends after its main-module snapshot and its details open. The module
// walk then finds nothing, and no placeholder is added.
TEST_F(Walks, ToolhelpModuleWalkOfAnEndedProcessAppendsNothing)
{
    sys::FakeProcess& p = Processes().Add(40, L"C:\\app.exe");
    p.AddModule(L"C:\\a.dll");
    // Its main module snapshot and the open for its details, then it is gone.
    p.callsBeforeExit = 2;
    {
        CKestrove engine;
        engine.SetOption(EngineOption::Modules, 1);
        const std::vector<Seen> seen = Walk(engine);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].name, L"C:\\app.exe");
        EXPECT_TRUE(seen[0].modules.empty());
        CKestrove::CModuleEntry module;
        // A direct module walk of the ended process also fails at its first step.
        EXPECT_FALSE(engine.FirstModule(40, module));
    }
    ExpectAllReleased();
}

// A process walk and module walks are started and then left unfinished. The engine must keep at
// most one snapshot of each kind, and its destructor must release them.
TEST_F(Walks, AbandonedWalksAreReleasedWithTheEngine)
{
    AddSystem();
    {
        CKestrove engine;
        CKestrove::CProcessEntry record;
        ASSERT_TRUE(engine.FirstProcess(record));
        CKestrove::CModuleEntry module;
        ASSERT_TRUE(engine.FirstModule(1200, module));
        // A new module walk replaces the one left halfway, and a module walk that
        // cannot start leaves no snapshot behind.
        ASSERT_TRUE(engine.FirstModule(4, module));
        EXPECT_EQ(Processes().OpenHandleCount(sys::FakeHandleKind::ModuleSnapshot), 1u);
        EXPECT_FALSE(engine.FirstModule(1300, module));
        EXPECT_EQ(Processes().OpenHandleCount(sys::FakeHandleKind::ModuleSnapshot), 0u);
        ASSERT_TRUE(engine.FirstModule(1200, module));
        // The process walk goes on while a module walk is open, so the two snapshots coexist.
        ASSERT_TRUE(engine.NextProcess(record));
        EXPECT_EQ(Processes().OpenHandleCount(sys::FakeHandleKind::ProcessSnapshot), 1u);
        EXPECT_EQ(Processes().OpenHandleCount(sys::FakeHandleKind::ModuleSnapshot), 1u);
    }
    // Both snapshots and both libraries, each given back once.
    ExpectAllReleased();
}

// Process 40 ends before any call on it. Either back end still reports it and goes on to 44: PSAPI
// with the error-87 text, Toolhelp with the snapshot's bare name.
TEST_F(Walks, ProcessGoneAfterTheListWasTaken)
{
    for (std::int32_t method : {EnumMethod::Psapi, EnumMethod::Toolhelp}) {
        sys::CFakeSystem fake;
        fake.Processes().Add(40, L"C:\\gone.exe").callsBeforeExit = 0;
        fake.Processes().Add(44, L"C:\\stays.exe");
        sys::CScopedSystem scope(fake);
        {
            CKestrove engine;
            engine.ChooseBackEnd(method);
            engine.SetOption(EngineOption::Modules | EngineOption::Owner | EngineOption::CommandLine, 1);
            const std::vector<Seen> seen = Walk(engine);
            ASSERT_EQ(seen.size(), 2u) << method;
            EXPECT_EQ(seen[0].name, method == EnumMethod::Psapi ? L"N/A (security restriction) (error = 87)"
                                                                : L"gone.exe");
            EXPECT_EQ(seen[0].id, 40u);
            EXPECT_TRUE(seen[0].modules.empty());
            EXPECT_EQ(seen[1].name, L"C:\\stays.exe");
        }
        EXPECT_EQ(fake.Processes().OpenHandleCount(), 0u);
        // No close that the fake counts as bad, such as closing a handle that failed to open.
        EXPECT_EQ(fake.Processes().BadCloseCount(), 0);
    }
}

TEST_F(Walks, PsapiEmptyModuleListAppendsNothing)
{
    // Even the main image is removed. PSAPI names the process from its first module, so the name
    // becomes the error text and no modules are listed.
    Processes().Add(40, L"C:\\app.exe").modules.clear();
    {
        CKestrove engine;
        engine.ChooseBackEnd(EnumMethod::Psapi);
        engine.SetOption(EngineOption::Modules, 1);
        const std::vector<Seen> seen = Walk(engine);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].name, L"N/A (error)");
        EXPECT_TRUE(seen[0].modules.empty());
    }
    ExpectAllReleased();
}

TEST_F(Walks, PsapiFirstModuleNameUnreadable)
{
    sys::FakeProcess& p = Processes().Add(40, L"C:\\app.exe");
    // Entry 0 is the main image, so the name falls back to the error text.
    p.modules[0].nameReadable = false;
    p.creationTime = Time(9);
    // Here the module-list call itself fails, and this leads to the same error text as an
    // unreadable name.
    Processes().Add(44, L"C:\\list.exe").moduleList = false;
    {
        CKestrove engine;
        engine.ChooseBackEnd(EnumMethod::Psapi);
        const std::vector<Seen> seen = Walk(engine);
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0].name, L"N/A (error)");
        // The process was opened: the details are still read.
        EXPECT_EQ(seen[0].creation.dwLowDateTime, 9u);
        EXPECT_EQ(seen[1].name, L"N/A (error)");
    }
    ExpectAllReleased();
}

// With kernel32 gone the engine starts on PSAPI. Without GetProcessMemoryInfo both working-set
// figures stay zero, while the times are still read.
TEST_F(Walks, MissingMemoryInfoLeavesWorkingSetsZero)
{
    Core().RemoveFunction(L"psapi", "GetProcessMemoryInfo");
    Core().RemoveLibrary(L"kernel32");
    sys::FakeProcess& p = Processes().Add(40, L"C:\\app.exe");
    p.workingSetSize = 8192;
    p.peakWorkingSetSize = 16384;
    p.creationTime = Time(3);
    {
        CKestrove engine;
        ASSERT_EQ(engine.CurrentBackEnd(), EnumMethod::Psapi);
        const std::vector<Seen> seen = Walk(engine);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].name, L"C:\\app.exe");
        EXPECT_EQ(seen[0].workingSet, 0u);
        EXPECT_EQ(seen[0].peak, 0u);
        EXPECT_EQ(seen[0].creation.dwLowDateTime, 3u);
    }
    ExpectAllReleased();
}

// The listing either fails or finds no process, under each back end. FirstProcess must then return
// false, a NextProcess that follows must also return false, and no handle may be left open.
TEST_F(Walks, WalkCannotStart)
{
    struct Case {
        const char* what;
        std::int32_t method;
        bool failList;
        bool empty;
    };
    const Case cases[] = {
        {"EnumProcesses fails", EnumMethod::Psapi, true, false},
        {"no process ids", EnumMethod::Psapi, false, true},
        {"no process snapshot", EnumMethod::Toolhelp, true, false},
        {"empty snapshot", EnumMethod::Toolhelp, false, true},
    };
    for (const Case& c : cases) {
        sys::CFakeSystem fake;
        if (!c.empty) {
            fake.Processes().Add(40, L"C:\\app.exe");
        }
        if (c.failList) {
            // Both errors are set so the case fails whichever back end is chosen.
            fake.Processes().SetEnumProcessesError(ERROR_ACCESS_DENIED);
            fake.Processes().SetProcessSnapshotError(ERROR_ACCESS_DENIED);
        }
        sys::CScopedSystem scope(fake);
        {
            CKestrove engine;
            engine.ChooseBackEnd(c.method);
            CKestrove::CProcessEntry record;
            EXPECT_FALSE(engine.FirstProcess(record)) << c.what;
            EXPECT_FALSE(engine.NextProcess(record)) << c.what;
        }
        EXPECT_EQ(fake.Processes().OpenHandleCount(), 0u) << c.what;
        EXPECT_EQ(fake.Processes().BadCloseCount(), 0) << c.what;
    }
}

// Process 4 fills every field. Process 8 then denies each of them, so any value carried over from
// process 4 would show up on the second record.
TEST_F(Walks, EveryStepClearsWhatItReadsBeforeReadingIt)
{
    for (std::int32_t method : {EnumMethod::Psapi, EnumMethod::Toolhelp}) {
        sys::CFakeSystem fake;
        sys::FakeProcess& system = fake.Processes().Add(4, L"C:\\Windows\\System32\\services.exe");
        system.account = L"SYSTEM";
        system.SetCommandLine(L"services.exe");
        // Time(1, 2) puts 2 in the high part, and the test checks the high part here.
        system.creationTime = Time(1, 2);
        system.userTime = Time(3);
        system.kernelTime = Time(4);
        system.workingSetSize = 100;
        system.peakWorkingSetSize = 200;
        sys::FakeProcess& secretive = fake.Processes().Add(8, L"C:\\secretive.exe");
        secretive.tokenOpens = false;
        secretive.timesReadable = false;
        secretive.memoryInfoReadable = false;
        // No image: the command line cannot be read.
        sys::CScopedSystem scope(fake);
        CKestrove engine;
        engine.ChooseBackEnd(method);
        engine.SetOption(EngineOption::Owner | EngineOption::CommandLine, 1);
        const std::vector<Seen> seen = Walk(engine);
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0].account, L"SYSTEM") << method;
        EXPECT_EQ(seen[0].commandLine, L"services.exe") << method;
        EXPECT_EQ(seen[0].creation.dwHighDateTime, 2u) << method;
        EXPECT_EQ(seen[0].peak, 200u) << method;
        EXPECT_EQ(seen[1].name, L"C:\\secretive.exe") << method;
        EXPECT_TRUE(seen[1].account.empty()) << method;
        EXPECT_FALSE(seen[1].hasCommandLine) << method;
        EXPECT_TRUE(IsZero(seen[1].creation)) << method;
        EXPECT_TRUE(IsZero(seen[1].user)) << method;
        EXPECT_TRUE(IsZero(seen[1].kernel)) << method;
        EXPECT_EQ(seen[1].workingSet, 0u) << method;
        EXPECT_EQ(seen[1].peak, 0u) << method;
    }
}

TEST_F(Walks, VersionTextsOfEveryExecutableAndModule)
{
    // Only explorer and ntdll carry version texts. agent, none.dll and the idle process have none.
    m_fake.SetVersionResource(kExplorer, VersionResource(L"Microsoft Corporation", L"Windows Explorer"));
    m_fake.SetVersionResource(L"C:\\Windows\\System32\\ntdll.dll", VersionResource(L"Microsoft Corporation", L"NT Layer DLL"));
    Processes().AddIdleProcess();
    Processes().Add(1200, kExplorer).AddModule(L"C:\\Windows\\System32\\ntdll.dll").AddModule(L"C:\\none.dll");
    Processes().Add(1300, kAgent);
    for (std::int32_t method : {EnumMethod::Psapi, EnumMethod::Toolhelp}) {
        CKestrove engine;
        engine.ChooseBackEnd(method);
        engine.SetOption(EngineOption::VersionInfo | EngineOption::Modules, 1);
        const std::vector<Seen> seen = Walk(engine);
        ASSERT_EQ(seen.size(), 3u);
        EXPECT_TRUE(seen[0].company.empty()) << method;
        EXPECT_EQ(seen[1].company, L"Microsoft Corporation") << method;
        EXPECT_EQ(seen[1].description, L"Windows Explorer") << method;
        // One entry per module in list order: explorer's image, ntdll, then none.dll, which has no
        // texts and so gives an empty company.
        EXPECT_EQ(seen[1].moduleCompanies,
                  (std::vector<std::wstring>{L"Microsoft Corporation", L"Microsoft Corporation", L""}))
            << method;
        // Written at every step: the next process does not keep explorer's texts.
        EXPECT_TRUE(seen[2].company.empty()) << method;
        EXPECT_TRUE(seen[2].description.empty()) << method;
    }
    ExpectAllReleased();
}

// A thousand processes of one program, or one library in every process, read that
// file's texts once a listing; the next listing reads it afresh, so a file changed in
// between shows its new texts.
TEST_F(Walks, VersionTextsReadOnceAFilePerListingAndAfreshInTheNext)
{
    const std::wstring ntdll = L"C:\\Windows\\System32\\ntdll.dll";
    m_fake.SetVersionResource(kExplorer, VersionResource(L"Microsoft Corporation", L"Windows Explorer"));
    m_fake.SetVersionResource(ntdll, VersionResource(L"Microsoft Corporation", L"NT Layer DLL"));
    for (DWORD id = 1200; id < 1210; ++id) {
        Processes().Add(id, kExplorer).AddModule(ntdll);
    }
    for (std::int32_t method : {EnumMethod::Psapi, EnumMethod::Toolhelp}) {
        CKestrove engine;
        engine.ChooseBackEnd(method);
        engine.SetOption(EngineOption::VersionInfo | EngineOption::Modules, 1);
        // Counts are taken before each walk because the fake is shared across both methods, so
        // only this listing's loads are measured.
        const int explorerBefore = m_fake.VersionLoadsOf(kExplorer);
        const int ntdllBefore = m_fake.VersionLoadsOf(ntdll);
        std::vector<Seen> seen = Walk(engine);
        ASSERT_EQ(seen.size(), 10u) << method;
        // One read is the size call and the data call of one file.
        EXPECT_EQ(m_fake.VersionLoadsOf(kExplorer) - explorerBefore, 2) << method;
        EXPECT_EQ(m_fake.VersionLoadsOf(ntdll) - ntdllBefore, 2) << method;
        for (const Seen& s : seen) {
            EXPECT_EQ(s.description, L"Windows Explorer") << method;
            EXPECT_EQ(s.moduleCompanies, (std::vector<std::wstring>{L"Microsoft Corporation", L"Microsoft Corporation"}))
                << method;
        }

        // The resource changes between walks, so the next walk must read the file again rather
        // than reuse the last listing's texts.
        m_fake.SetVersionResource(kExplorer, VersionResource(L"Vendor", L"Updated Explorer"));
        seen = Walk(engine);
        ASSERT_EQ(seen.size(), 10u) << method;
        EXPECT_EQ(seen.back().company, L"Vendor") << method;
        EXPECT_EQ(seen.back().description, L"Updated Explorer") << method;
        // The original texts are restored so the next method starts from the same texts and
        // counts.
        m_fake.SetVersionResource(kExplorer, VersionResource(L"Microsoft Corporation", L"Windows Explorer"));
    }
    ExpectAllReleased();
}

// Without the VersionInfo option the engine leaves the version texts alone, so a value the caller
// put in companyName is still there afterwards.
TEST_F(Walks, VersionTextsUntouchedWithoutTheOption)
{
    m_fake.SetVersionResource(kExplorer, VersionResource(L"Microsoft Corporation", L"Windows Explorer"));
    Processes().Add(1200, kExplorer);
    CKestrove engine;
    CKestrove::CProcessEntry record;
    record.companyName = L"left by the caller";
    ASSERT_TRUE(engine.FirstProcess(record));
    EXPECT_EQ(record.companyName, L"left by the caller");
    EXPECT_TRUE(record.fileDescription.empty());
}

}  // namespace
