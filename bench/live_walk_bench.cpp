// SPDX-License-Identifier: GPL-2.0-or-later
// The live walk against the standard tools, over the same processes: 1,000 extra
// sleeping processes are started first. Targets (checked by compare_live_walk.sh):
// a Toolhelp walk with options 2, 4 and 16 no slower than `ps -eo pid,ppid,user,args`,
// a PSAPI one no slower than twice that; a walk with modules (option 8) no slower than
// 1.5 times reading every /proc/PID/maps once with cat.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/Kestrove.h"
#include "platform/System.h"
#include "platform/linux/LinuxSystem.h"

// Passed to posix_spawn so that every started command gets this process's environment.
extern char** environ;

namespace {

// Started by main before any benchmark runs, so the tools and the walks all see the same extra
// processes; a failed start just leaves fewer, and main prints how many there are.
constexpr int kSleepingProcesses = 1000;

// Returns the child's pid, or -1 if posix_spawn fails; its output and errors go to /dev/null.
// posix_spawn does not search PATH, so program must be a full path.
pid_t Spawn(const char* program, std::vector<const char*> argv)
{
    // posix_spawn needs a null-terminated argv; argv is taken by value, so the caller's list is
    // left as it was and each iteration passes the same one.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int error =
        posix_spawn(&pid, program, &actions, nullptr, const_cast<char* const*>(argv.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

// Each iteration starts the command and waits for it to exit, so the time includes starting the
// process. The first failure to start stops the benchmark with an error.
void RunToEnd(benchmark::State& state, const char* program, std::vector<const char*> argv)
{
    for (auto _ : state) {
        const pid_t pid = Spawn(program, argv);
        if (pid < 0) {
            state.SkipWithError("could not start the command");
            return;
        }
        int status = 0;
        // Reaps the child before the next iteration starts; its exit status is not looked at.
        waitpid(pid, &status, 0);
    }
}

// A fresh engine in each iteration, set up with ChooseBackEnd and SetOption before FirstProcess,
// so every iteration does the whole walk from nothing.
void Walk(benchmark::State& state, std::int32_t backEnd, std::uint32_t options)
{
    // Kept for the whole benchmark, so the engine reads this machine's processes.
    sys::CScopedSystem scope(sys::NativeSystem());
    std::size_t processes = 0;
    for (auto _ : state) {
        CKestrove engine;
        engine.ChooseBackEnd(backEnd);
        engine.SetOption(options, 1);
        CKestrove::CProcessEntry record;
        processes = 0;
        for (bool more = engine.FirstProcess(record); more; more = engine.NextProcess(record)) {
            benchmark::DoNotOptimize(record.fileName[0]);
            // Each record's module list is emptied once it has been counted.
            record.modules.clear();
            ++processes;
        }
    }
    // The count from the last iteration, sleepers included.
    state.SetLabel(std::to_string(processes) + " processes");
}

void BM_Ps(benchmark::State& state)
{
    RunToEnd(state, "/bin/ps", {"ps", "-eo", "pid,ppid,user,args"});
}

void BM_CatMaps(benchmark::State& state)
{
    // The shell expands the glob; "2>&1" hides errors from processes that are gone or cannot be
    // read, and "; true" makes the shell exit 0 either way.
    RunToEnd(state, "/bin/sh", {"sh", "-c", "cat /proc/[0-9]*/maps > /dev/null 2>&1; true"});
}

void BM_ToolhelpWalkOwnerCommandLineVersion(benchmark::State& state)
{
    Walk(state, EnumMethod::Toolhelp, EngineOption::Owner | EngineOption::CommandLine | EngineOption::VersionInfo);
}

void BM_PsapiWalkOwnerCommandLineVersion(benchmark::State& state)
{
    Walk(state, EnumMethod::Psapi, EngineOption::Owner | EngineOption::CommandLine | EngineOption::VersionInfo);
}

void BM_ToolhelpWalkModules(benchmark::State& state)
{
    // Compared against BM_CatMaps.
    Walk(state, EnumMethod::Toolhelp, EngineOption::Modules);
}

void BM_PsapiWalkModules(benchmark::State& state)
{
    Walk(state, EnumMethod::Psapi, EngineOption::Modules);
}

}  // namespace

// Side by side, interleaved so that a busy moment of the machine touches all alike.
BENCHMARK(BM_Ps)->UseRealTime()->Unit(benchmark::kMillisecond)->Repetitions(5);
// Real time, because most of the work of ps and cat is done in child processes, whose CPU time
// this process's timer does not count.
BENCHMARK(BM_ToolhelpWalkOwnerCommandLineVersion)->UseRealTime()->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_PsapiWalkOwnerCommandLineVersion)->UseRealTime()->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_CatMaps)->UseRealTime()->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_ToolhelpWalkModules)->UseRealTime()->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_PsapiWalkModules)->UseRealTime()->Unit(benchmark::kMillisecond)->Repetitions(5);

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    benchmark::Initialize(&argc, argv);
    std::vector<pid_t> sleepers;
    // Each sleeps for an hour, long enough to stay alive through every run.
    for (int i = 0; i < kSleepingProcesses; ++i) {
        const pid_t pid = Spawn("/bin/sleep", {"sleep", "3600"});
        if (pid > 0) {
            sleepers.push_back(pid);
        }
    }
    std::fprintf(stderr, "%zu sleeping processes started\n", sleepers.size());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Every sleeper is killed before any is waited for, so they end together instead of one kill
    // and wait at a time.
    for (pid_t pid : sleepers) {
        kill(pid, SIGKILL);
    }
    for (pid_t pid : sleepers) {
        waitpid(pid, nullptr, 0);
    }
    return 0;
}
