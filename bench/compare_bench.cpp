// SPDX-License-Identifier: GPL-2.0-or-later
// Two JSON listings of 100,000 processes read, and read and compared: the comparison
// must take at most as long as the reading, so that reading and comparing take at most
// twice the reading alone. Measured in processes mode with command lines and in
// modules mode (five modules a process); the second listing has other ids, a
// twentieth of the processes other command lines, and one module in fifty another.
// The ratios are printed at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "compare/Comparison.h"
#include "compare/ListingJson.h"

namespace {

// Processes in each listing; the expected count of changes is derived from it too.
constexpr int kProcesses = 100000;

using Json = nlohmann::ordered_json;

// Filled in main before any benchmark runs, so the timed loops parse ready strings and never build
// them.
std::string g_listings[2][2];  // [modules mode][after]

// Ids differ between the two listings (4 + i against 400000 + i), so no process can be matched by
// id; 20,000 distinct names over 100,000 processes means each name occurs five times.
std::string Listing(bool modules, bool after)
{
    Json processes = Json::array();
    for (int i = 0; i < kProcesses; ++i) {
        const std::string folder = "C:\\Program Files\\Vendor " + std::to_string(i % 500) + "\\";
        const std::string name = folder + "app" + std::to_string(i % 20000) + ".exe";
        // A twentieth of the processes run with other arguments in the second listing.
        const bool other = after && i % 20 == 7;
        Json process{
            {"id", after ? 400000 + i : 4 + i},
            {"parentId", 4},
            {"name", name},
            {"commandLine", "\"" + name + "\" --instance " + std::to_string(i % 7) + (other ? " --other" : "")},
            {"owner", nullptr},
            {"company", "Vendor " + std::to_string(i % 500) + " Corporation"},
            {"description", "Application number " + std::to_string(i)},
            {"workingSetPeak", nullptr},
            {"workingSet", nullptr},
            {"own", false},
            {"colour", "black"},
            {"recognised", Json::array()},
        };
        // Every thousandth process, 100 in all, is recognised and has an authenticity; in the
        // second listing those with i % 3000 == 0 (34 of them: 0, 3000, … 99000) turn unverified
        // with a reason.
        if (i % 1000 == 0) {
            process["recognised"].push_back(Json{{"kind", "antivirus"}, {"row", i % 40}, {"fragment", "app"},
                                                 {"label", "Product " + std::to_string(i % 40)}, {"match", "substring"}});
            process["authenticity"] = Json{{"state", after && i % 3000 == 0 ? "unverified" : "verified"},
                                           {"source", "authenticode"}};
            if (after && i % 3000 == 0) {
                process["authenticity"]["reason"] = "unsigned";
            }
        }
        if (modules) {
            Json list = Json::array();
            list.push_back(Json{{"path", name}, {"company", ""}, {"description", ""}});
            // The executable plus four libraries makes five modules a process; in the second
            // listing lib3 becomes lib3b for every fiftieth process, 2,000 in all.
            for (int m = 0; m < 4; ++m) {
                const bool otherModule = after && m == 3 && i % 50 == 0;
                list.push_back(Json{{"path", folder + "lib" + std::to_string(m) + (otherModule ? "b" : "") + ".dll"},
                                    {"company", ""},
                                    {"description", ""}});
            }
            process["modules"] = std::move(list);
        }
        processes.push_back(std::move(process));
    }
    Json document{
        {"format", Json{{"name", "kestrove-listing"}, {"version", 3}}},
        {"program", Json{{"name", "Kestrove"}, {"version", "1.1.3"}}},
        {"host", "bench"},
        {"time", after ? "2026-03-02T00:00:00.000Z" : "2026-03-01T00:00:00.000Z"},
        {"user", "bench"},
        {"emulation", false},
        {"system", nullptr},
        {"backEnd", "toolhelp"},
        {"options", Json{{"mode", modules ? "modules" : "processes"}, {"showPid", false}, {"showParentPid", false},
                         {"versionInfo", true}, {"showCommand", true}, {"activity", false}, {"hideSystem", false},
                         {"hideUser", false}, {"hideWindows", false}, {"hideOwn", false}, {"baseTables", false},
                         {"signatureFiles", Json::array()}}},
        {"firewall", Json{{"firewall", "Windows Firewall"}, {"state", after ? "off" : "on"}}},
        {"processes", std::move(processes)},
        {"count", Json{{"shown", kProcesses}, {"total", kProcesses}, {"text", "n.a."}}},
    };
    // Compact dump, with no indentation.
    return document.dump();
}

// SkipWithError marks the run as failed, so the reporter leaves out its time.
bool Read(const std::string& bytes, ListingFacts& facts, benchmark::State& state)
{
    std::string error;
    if (!ReadListingJson(bytes, facts, error)) {
        state.SkipWithError(error.c_str());
        return false;
    }
    return true;
}

void BM_ReadBoth(benchmark::State& state)
{
    const bool modules = state.range(0) != 0;
    for (auto _ : state) {
        ListingFacts before;
        ListingFacts after;
        // The library requires leaving the loop after SkipWithError.
        if (!Read(g_listings[modules][0], before, state) || !Read(g_listings[modules][1], after, state)) {
            break;
        }
        benchmark::DoNotOptimize(before.processes.data());
        benchmark::DoNotOptimize(after.processes.data());
    }
}

void BM_ReadBothAndCompare(benchmark::State& state)
{
    const bool modules = state.range(0) != 0;
    for (auto _ : state) {
        ListingFacts before;
        ListingFacts after;
        if (!Read(g_listings[modules][0], before, state) || !Read(g_listings[modules][1], after, state)) {
            break;
        }
        const Comparison comparison = CompareListings(before, after);
        // What the second listing was made to differ in.
        const std::size_t expected = 2 * (kProcesses / 20);
        if (comparison.processes.size() != expected || !comparison.Changed()) {
            state.SkipWithError("the comparison missed what changed");
            break;
        }
        benchmark::DoNotOptimize(comparison.products.data());
    }
}

// The comparison alone, of listings read once.
void BM_CompareOnly(benchmark::State& state)
{
    const bool modules = state.range(0) != 0;
    ListingFacts before;
    ListingFacts after;
    // Both listings are read outside the loop, so only CompareListings is timed; a failed read
    // returns before the loop.
    if (!Read(g_listings[modules][0], before, state) || !Read(g_listings[modules][1], after, state)) {
        return;
    }
    for (auto _ : state) {
        const Comparison comparison = CompareListings(before, after);
        benchmark::DoNotOptimize(comparison.processes.data());
    }
}

// Arg 0 and 1 become state.range(0), the modules mode; UseRealTime appends "/real_time" to the run
// names that main looks up, and Iterations(3) caps the runs that each parse two whole listings.
BENCHMARK(BM_CompareOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadBoth)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ReadBothAndCompare)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Keeps each run's time, to print the ratios at the end.
class CRatioReporter : public benchmark::ConsoleReporter {
public:
    // Only plain iteration runs without error are kept, by full name; a later run of the same name
    // overwrites the earlier one.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                m_times[run.benchmark_name()] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::pair<double, double> Time(const std::string& name) const
    {
        const auto found = m_times.find(name);
        // A name never run gives zeros, which main's check for times above zero skips.
        return found == m_times.end() ? std::pair<double, double>{0, 0} : found->second;
    }

private:
    std::map<std::string, std::pair<double, double>> m_times;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    // Generating the four listings is left outside all timing.
    for (const bool modules : {false, true}) {
        g_listings[modules][0] = Listing(modules, false);
        g_listings[modules][1] = Listing(modules, true);
    }
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    for (const int modules : {0, 1}) {
        // For example modules 1 looks up "BM_ReadBoth/1/real_time" and
        // "BM_ReadBothAndCompare/1/real_time"; the ratio is the second time over the first, which
        // should be at most 2.
        const std::string arg = "/" + std::to_string(modules) + "/real_time";
        const auto read = reporter.Time("BM_ReadBoth" + arg);
        const auto both = reporter.Time("BM_ReadBothAndCompare" + arg);
        if (read.first > 0 && read.second > 0) {
            std::printf("%s mode, %d processes a listing (%zu and %zu bytes): read both %.1f ms (cpu %.1f ms), read "
                        "and compare %.1f ms (cpu %.1f ms); ratio %.2f (cpu %.2f); aim: at most 2\n",
                        modules ? "modules" : "processes", kProcesses, g_listings[modules][0].size(),
                        g_listings[modules][1].size(), read.first, read.second, both.first, both.second,
                        both.first / read.first, both.second / read.second);
        }
    }
    return 0;
}
