// SPDX-License-Identifier: GPL-2.0-or-later
// Reading the emulation files against a plain line-by-line read of the same files, and
// whole listings over them: "Processes + Services" against "Processes only". Both files
// are generated in a temporary directory that the run works in; the ratios are printed
// at the end (the aims: at most 3 for the readers, at most 1.5 for the services mode).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/System.h"
#include "platform/fake/FakeSystem.h"
#include "sources/emulation/EmulationInput.h"
#include "report/ActivityTable.h"
#include "report/MemoryReportView.h"
#include "report/ReportBuilder.h"
#include "sources/emulation/ReplaySource.h"
#include "sources/windows/WindowsSource.h"

namespace {

constexpr int kProcessLines = 100000;
constexpr int kServiceNames = 20000;

std::uintmax_t g_fileBytes = 0;

// processes.txt as a saved report: every process line is followed by a service line;
// half of the service names are in services.txt, the rest appear only here, most of
// them more than once.
void WriteFiles()
{
    std::ofstream services("services.txt", std::ios::binary);
    for (int k = 0; k < kServiceNames; ++k) {
        services << "Service number " << k << "\r\n";
    }
    std::ofstream processes("processes.txt", std::ios::binary);
    for (int i = 0; i < kProcessLines; ++i) {
        processes << "C:\\Program Files\\Vendor " << i % 500 << "\\app" << i << ".exe (Vendor " << i % 500
                  << " Corporation / Application number " << i << ")\r\n";
        processes << "-- Service number " << (i * 7) % (2 * kServiceNames) << "\r\n";
    }
}

// The list a replay reads into, kept from one listing to the next as a replay does.
EmulatedProcessList g_processes;

void BM_ReadEmulationFiles(benchmark::State& state)
{
    for (auto _ : state) {
        ServiceList services;
        ReadServicesFile(".", services);
        ReadProcessesFile(".", g_processes, services);
        benchmark::DoNotOptimize(services.data());
        benchmark::DoNotOptimize(g_processes.data());
        if (g_processes.size() != static_cast<std::size_t>(kProcessLines)) {
            state.SkipWithError("processes.txt was not read whole");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * g_fileBytes));
}

void ReadLines(const char* name, std::size_t& lines, std::size_t& bytes)
{
    std::ifstream in(name, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        ++lines;
        bytes += line.size();
    }
}

void BM_GetlineBothFiles(benchmark::State& state)
{
    for (auto _ : state) {
        std::size_t lines = 0;
        std::size_t bytes = 0;
        ReadLines("services.txt", lines, bytes);
        ReadLines("processes.txt", lines, bytes);
        benchmark::DoNotOptimize(lines);
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * g_fileBytes));
}

// The first listing of a run: the program's process list has no storage yet.
void BM_ReadEmulationFilesFirstTime(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        EmulatedProcessList().swap(g_processes);
        state.ResumeTiming();
        ServiceList services;
        ReadServicesFile(".", services);
        ReadProcessesFile(".", g_processes, services);
        benchmark::DoNotOptimize(services.data());
        benchmark::DoNotOptimize(g_processes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * g_fileBytes));
}

// Every further listing, which refills the list.
// For scale beside the first read: getline that also keeps every line, in fresh memory.
void BM_GetlineKeepingLines(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<std::string> lines;
        for (const char* name : {"services.txt", "processes.txt"}) {
            std::ifstream in(name, std::ios::binary);
            std::string line;
            while (std::getline(in, line)) {
                lines.push_back(line);
            }
        }
        benchmark::DoNotOptimize(lines.data());
        state.PauseTiming();
        lines = {};
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * g_fileBytes));
}

// A whole listing of the emulated files into the in-memory view, as kestrove-cli makes
// it, on the fake system (the firewall line and the own process id are the system's).
void ListEmulated(benchmark::State& state, std::int32_t mode)
{
    sys::CFakeSystem fake;
    sys::CScopedSystem scoped(fake);
    CWindowsSource windows;
    CReplaySource replay(windows, ".");
    const CSignatureTables tables = CSignatureTables::BuiltIn();
    ListOptions options;
    options.listMode = mode;
    SetModeFlags(options);
    options.enumMethod = 2;  // Toolhelp, the default back end
    CMemoryReportView view;
    ActivityTable activity;
    std::ostringstream messages;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ListProcesses(options, L"user", replay, tables, activity, view, messages));
    }
    // Every process line, and in services mode the service lines under them too.
    state.counters["lines"] = view.GetLineCount();
}

void BM_ListProcessesMode(benchmark::State& state) { ListEmulated(state, ListMode::ProcessesOnly); }
void BM_ListServicesMode(benchmark::State& state) { ListEmulated(state, ListMode::ProcessesServices); }

BENCHMARK(BM_ReadEmulationFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadEmulationFilesFirstTime)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetlineBothFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetlineKeepingLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListProcessesMode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListServicesMode)->Unit(benchmark::kMillisecond);

// Keeps the time per iteration of each benchmark, to print their ratio.
class CRatioReporter : public benchmark::ConsoleReporter {
public:
    struct Times {
        double real = 0;
        double cpu = 0;
    };

    void ReportRuns(const std::vector<Run>& runs) override
    {
        // With --benchmark_repetitions the median counts (add
        // --benchmark_enable_random_interleaving=true on a busy machine).
        for (const Run& run : runs) {
            if (run.error_occurred) {
                continue;
            }
            const Times times{run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
            if (run.run_type == Run::RT_Iteration && m_medians.count(run.run_name.str()) == 0) {
                m_times[run.run_name.str()] = times;
            } else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                m_times[run.run_name.str()] = times;
                m_medians.insert(run.run_name.str());
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    Times Time(const std::string& name) const
    {
        const auto found = m_times.find(name);
        return found == m_times.end() ? Times{} : found->second;
    }

private:
    std::map<std::string, Times> m_times;
    std::set<std::string> m_medians;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    const std::filesystem::path previous = std::filesystem::current_path();
    std::random_device random;
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kestrove-emulation-bench-" + std::to_string(random()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    WriteFiles();
    g_fileBytes = std::filesystem::file_size("services.txt") + std::filesystem::file_size("processes.txt");

    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // Wall time is what a user waits for; processor time is steadier on a busy machine.
    const CRatioReporter::Times getline = reporter.Time("BM_GetlineBothFiles");
    std::printf("files: %ju bytes; getline over both: %.2f ms (cpu %.2f ms)\n", g_fileBytes, getline.real,
                getline.cpu);
    for (const char* name : {"BM_ReadEmulationFiles", "BM_ReadEmulationFilesFirstTime", "BM_GetlineKeepingLines"}) {
        const CRatioReporter::Times readers = reporter.Time(name);
        if (readers.real > 0 && getline.real > 0 && getline.cpu > 0) {
            std::printf("%s: %.2f ms (cpu %.2f ms); ratio to getline %.2f (cpu %.2f); aim: at most 3\n", name,
                        readers.real, readers.cpu, readers.real / getline.real, readers.cpu / getline.cpu);
        }
    }

    const CRatioReporter::Times processesMode = reporter.Time("BM_ListProcessesMode");
    const CRatioReporter::Times servicesMode = reporter.Time("BM_ListServicesMode");
    if (processesMode.real > 0 && processesMode.cpu > 0 && servicesMode.real > 0) {
        std::printf("listing %d processes, %d services in services.txt: processes mode %.2f ms (cpu %.2f ms), services mode %.2f ms "
                    "(cpu %.2f ms); ratio %.2f (cpu %.2f); aim: at most 1.5\n",
                    kProcessLines, kServiceNames, processesMode.real, processesMode.cpu, servicesMode.real,
                    servicesMode.cpu, servicesMode.real / processesMode.real, servicesMode.cpu / processesMode.cpu);
    }

    std::filesystem::current_path(previous);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return 0;
}
