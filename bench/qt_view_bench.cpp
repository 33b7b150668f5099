// SPDX-License-Identifier: GPL-2.0-or-later
// The Qt report view, offscreen: a listing's blocks appended one per process, a
// whole mode-3 listing of emulated processes through the report builder, and the
// read-back of the mark-up export. Appending must stay linear in the report's size:
// each append lays out only its own new blocks.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

#include "platform/System.h"
#include "platform/fake/FakeSystem.h"
#include "sources/emulation/ReplaySource.h"
#include "sources/windows/WindowsSource.h"
#include "report/ActivityTable.h"
#include "report/MarkupExport.h"
#include "report/ReportBuilder.h"
#include "ui/qt/QtReportView.h"

namespace {

// Cycled by process index (n % 6), so neighbouring blocks have different colours.
constexpr ReportColor kColours[] = {ReportColor::Black, ReportColor::Red,    ReportColor::Green,
                                    ReportColor::Blue,  ReportColor::Orange, ReportColor::DarkYellow};

// A process line and nine module lines, as mode 3 writes them.
std::wstring ProcessBlock(int n)
{
    // For n = 7 the first line is "C:\Program Files\Vendor 7\process7.exe (Vendor 7 / Some
    // Application)", followed by module0.dll to module8.dll, ten lines in all.
    std::wstring block = L"C:\\Program Files\\Vendor " + std::to_wstring(n) + L"\\process" + std::to_wstring(n) +
                         L".exe (Vendor " + std::to_wstring(n) + L" / Some Application)\r\n";
    for (int m = 0; m < 9; ++m) {
        block += L"-- C:\\WINDOWS\\system32\\module" + std::to_wstring(m) +
                 L".dll (Microsoft Corporation / Windows module)\r\n";
    }
    return block;
}

void FillView(CQtReportView& view, int processes)
{
    // Emptied first, so each iteration makes the same number of appends to an empty view.
    view.ClearReport();
    for (int n = 0; n < processes; ++n) {
        view.AppendReportText(ProcessBlock(n), kColours[n % 6]);
    }
}

void BM_AppendProcessBlocks(benchmark::State& state)
{
    // With Complexity() and SetComplexityN, the library fits the time over 1,000, 2,000 and 4,000
    // processes; the fit shows whether appending stays linear.
    const int processes = static_cast<int>(state.range(0));
    CQtReportView view;
    view.resize(640, 400);
    // Shown at a fixed size, so that layout and painting run as they would in a window.
    view.show();
    for (auto _ : state) {
        FillView(view, processes);
        QApplication::processEvents();  // the one repaint after the listing
    }
    state.SetItemsProcessed(state.iterations() * processes);
    state.SetComplexityN(processes);
    // The line count after the last fill.
    state.counters["lines"] = view.GetLineCount();
}
BENCHMARK(BM_AppendProcessBlocks)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_ListModulesModeEmulated(benchmark::State& state)
{
    const int processes = static_cast<int>(state.range(0));
    sys::CFakeSystem fake;
    sys::CScopedSystem scoped(fake);
    QTemporaryDir dir;
    {
        // The file sits in its own block, so QFile's destructor closes it, and the lines are on
        // disk before the replay source reads them.
        QFile file(dir.filePath(QStringLiteral("processes.txt")));
        if (!file.open(QIODevice::WriteOnly)) {
            state.SkipWithError("cannot write processes.txt");
            return;
        }
        for (int n = 0; n < processes; ++n) {
            // Every %1 takes the value of n; for n = 3 this gives "C:\Program Files\Vendor
            // 3\process3.exe (Vendor 3 / Application)", written as Latin-1.
            file.write(QStringLiteral("C:\\Program Files\\Vendor %1\\process%1.exe (Vendor %1 / Application)\r\n")
                           .arg(n)
                           .toLatin1());
        }
    }
    const QString previous = QDir::currentPath();
    // The replay source is given ".", so the current directory must be the one that holds
    // processes.txt.
    QDir::setCurrent(dir.path());

    CWindowsSource windows;
    CReplaySource replay(windows, ".");
    const CSignatureTables tables = CSignatureTables::BuiltIn();
    ListOptions options;
    options.listMode = ListMode::ProcessesModules;
    SetModeFlags(options);
    options.showPid = 1;
    options.enumMethod = 2;  // Toolhelp, the default back end
    CQtReportView view;
    view.resize(640, 400);
    view.show();
    ActivityTable activity;
    std::ostringstream messages;
    for (auto _ : state) {
        // The same view, activity table and message stream are used in every iteration.
        benchmark::DoNotOptimize(::ListProcesses(options, L"user", replay, tables, activity, view, messages));
        QApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * processes);
    state.counters["lines"] = view.GetLineCount();

    // Restored before dir goes out of scope and removes the temporary directory.
    QDir::setCurrent(previous);
}
BENCHMARK(BM_ListModulesModeEmulated)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_RenderMarkupFromView(benchmark::State& state)
{
    CQtReportView view;
    // Filled once, outside the loop, so only the rendering is timed; items are counted in view
    // lines.
    FillView(view, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(RenderMarkupBytes(view, MarkupFormat::BBCode));
    }
    state.SetItemsProcessed(state.iterations() * view.GetLineCount());
}
BENCHMARK(BM_RenderMarkupFromView)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // Falls back to the offscreen platform, so the benchmark runs without a display; a platform
    // the caller chose is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // QApplication takes its own options out of argc and argv, then benchmark::Initialize reads
    // the ones left.
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
