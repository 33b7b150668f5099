// SPDX-License-Identifier: GPL-2.0-or-later
// Speed of "Copy all to clipboard" over a long report: rendering 100,000 view lines
// as mark-up and converting them to the 8-bit code page, and filling the view.
#include <benchmark/benchmark.h>

#include <string>

#include "report/MarkupExport.h"
#include "report/MemoryReportView.h"

namespace {

constexpr int kLines = 100000;

// A report shaped like a modules listing: process lines in several colours, each
// followed by module lines in its colour, with an empty line now and then.
void FillReport(CMemoryReportView& view)
{
    const ReportColor colours[] = {ReportColor::Black, ReportColor::Red, ReportColor::Orange,
                                   ReportColor::Blue, ReportColor::Black, ReportColor::DarkYellow};
    int line = 0;
    for (int block = 0; line < kLines; ++block) {
        std::wstring text = L"      " + std::to_wstring(1000 + block) + L" C:\\Program Files\\Vendor " +
                            std::to_wstring(block % 97) + L"\\app" + std::to_wstring(block) +
                            L".exe (Vendor & Sons <Ltd> / \"Application\") \r\n";
        ++line;
        for (int m = 0; m < 4 && line < kLines; ++m, ++line) {
            text += block % 10 == 9 && m == 3 ? L"\r\n"
                                              : L"-- C:\\Windows\\System32\\module" + std::to_wstring(m) + L".dll\r\n";
        }
        view.AppendReportText(text, colours[block % 6]);
    }
}

void Export(benchmark::State& state, MarkupFormat format)
{
    CMemoryReportView view;
    FillReport(view);
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string result = RenderMarkupBytes(view, format);
        bytes = result.size();
        benchmark::DoNotOptimize(result.data());
    }
    state.counters["lines/s"] =
        benchmark::Counter(static_cast<double>(view.GetLineCount()) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_ExportBBCode(benchmark::State& state) { Export(state, MarkupFormat::BBCode); }
void BM_ExportHtml(benchmark::State& state) { Export(state, MarkupFormat::Html); }

void BM_FillView(benchmark::State& state)
{
    for (auto _ : state) {
        CMemoryReportView view;
        FillReport(view);
        benchmark::DoNotOptimize(view.GetLineCount());
    }
    state.counters["lines/s"] =
        benchmark::Counter(static_cast<double>(kLines) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_ExportBBCode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportHtml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillView)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
