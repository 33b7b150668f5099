// SPDX-License-Identifier: GPL-2.0-or-later
// The rich-edit report view of the native window (run it on Windows, or under Wine
// through the build's wine-run): a listing's blocks appended one per process, a whole
// mode-3 listing of emulated processes through the report builder, and the read-back
// of the mark-up export; the same cases as qt_view_bench. A listing runs inside one
// update (redraw off, appends of one colour gathered), as the window runs it; the
// appends one by one with redraw on are timed beside it for comparison. Each case
// prints the median of its runs.
//
//   richedit_view_bench [runs [case]]     (case: a prefix of the case names, to run only those)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/System.h"
#include "platform/fake/FakeSystem.h"
#include "sources/emulation/ReplaySource.h"
#include "sources/windows/WindowsSource.h"
#include "report/ActivityTable.h"
#include "report/MarkupExport.h"
#include "report/ReportBuilder.h"
#include "ui/win32/RichEditLibrary.h"
#include "ui/win32/RichEditReportView.h"

namespace {

constexpr ReportColor kColours[] = {ReportColor::Black, ReportColor::Red,    ReportColor::Green,
                                    ReportColor::Blue,  ReportColor::Orange, ReportColor::DarkYellow};

// A process line and nine module lines, as mode 3 writes them.
std::wstring ProcessBlock(int n)
{
    std::wstring block = L"C:\\Program Files\\Vendor " + std::to_wstring(n) + L"\\process" + std::to_wstring(n) +
                         L".exe (Vendor " + std::to_wstring(n) + L" / Some Application)\r\n";
    for (int m = 0; m < 9; ++m) {
        block += L"-- C:\\WINDOWS\\system32\\module" + std::to_wstring(m) +
                 L".dll (Microsoft Corporation / Windows module)\r\n";
    }
    return block;
}

// Lets the control paint what it was given, as the window does when a command ends.
void Repaint(HWND control)
{
    ::UpdateWindow(control);
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The line count is read after the runs: as an argument beside Time(...) it could be
// read before them.
void Report(const std::string& name, const std::vector<double>& millis, const ReportView& view)
{
    const int lines = view.GetLineCount();
    std::printf("%-44s median %9.1f ms  min %9.1f ms  (%zu runs, %d lines)\n", name.c_str(), Median(millis),
                *std::min_element(millis.begin(), millis.end()), millis.size(), lines);
    std::fflush(stdout);
}

std::vector<double> Time(int runs, const std::function<void()>& action)
{
    std::vector<double> millis;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        action();
        millis.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return millis;
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string only = argc > 2 ? argv[2] : "";
    const auto wanted = [&](const std::string& name) { return name.compare(0, only.size(), only) == 0; };
    const CRichEditLibrary library;
    HWND control = ::CreateWindowExW(0, CRichEditLibrary::kClassName, L"",
                                     WS_OVERLAPPEDWINDOW | WS_VISIBLE | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL |
                                         ES_AUTOHSCROLL | WS_VSCROLL | WS_HSCROLL,
                                     0, 0, 640, 400, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    if (control == nullptr) {
        std::fprintf(stderr, "no rich-edit control\n");
        return 1;
    }
    CRichEditReportView view(control);
    Repaint(control);

    for (const int processes : {1000, 2000, 4000}) {
        if (!wanted("AppendProcessBlocks/" + std::to_string(processes))) {
            continue;
        }
        const auto fill = [&](bool gathered) {
            view.ClearReport();
            if (gathered) {
                view.BeginUpdate();
            }
            for (int n = 0; n < processes; ++n) {
                view.AppendReportText(ProcessBlock(n), kColours[n % 6]);
            }
            if (gathered) {
                view.EndUpdate();
            }
            Repaint(control);
        };
        Report("AppendProcessBlocks/" + std::to_string(processes), Time(runs, [&] { fill(true); }),
               view);
        // Redrawing after every append grows with the square of the report: once, at
        // the smallest size, is enough to show it.
        if (processes == 1000) {
            Report("AppendProcessBlocks/" + std::to_string(processes) + "/one-by-one-redrawing",
                   Time(1, [&] { fill(false); }), view);
        }
    }

    if (wanted("ListModulesModeEmulated/2000")) {
        // A mode-3 listing of 2,000 emulated processes, as the window runs it.
        sys::CFakeSystem fake;
        sys::CScopedSystem scoped(fake);
        namespace fs = std::filesystem;
        const fs::path dir = fs::temp_directory_path() / ("kestrove-bench-" + std::to_string(::GetCurrentProcessId()));
        fs::create_directories(dir);
        {
            std::ofstream file(dir / "processes.txt", std::ios::binary);
            for (int n = 0; n < 2000; ++n) {
                file << "C:\\Program Files\\Vendor " << n << "\\process" << n << ".exe (Vendor " << n
                     << " / Application)\r\n";
            }
        }
        const fs::path previous = fs::current_path();
        fs::current_path(dir);
            CWindowsSource windows;
        CReplaySource replay(windows, ".");
        const CSignatureTables tables = CSignatureTables::BuiltIn();
        ListOptions options;
        options.listMode = ListMode::ProcessesModules;
        SetModeFlags(options);
        options.showPid = 1;
        options.enumMethod = 2;
        ActivityTable activity;
        std::ostringstream messages;
        Report("ListModulesModeEmulated/2000", Time(runs, [&] {
                   view.BeginUpdate();
                   ::ListProcesses(options, L"user", replay, tables, activity, view, messages);
                   view.EndUpdate();
                   Repaint(control);
               }),
               view);
            fs::current_path(previous);
        fs::remove_all(dir);
    }

    if (wanted("RenderMarkupFromView/2000")) {
        view.ClearReport();
        view.BeginUpdate();
        for (int n = 0; n < 2000; ++n) {
            view.AppendReportText(ProcessBlock(n), kColours[n % 6]);
        }
        view.EndUpdate();
        std::size_t bytes = 0;
        Report("RenderMarkupFromView/2000", Time(runs, [&] {
                   view.BeginUpdate();
                   bytes = RenderMarkupBytes(view, MarkupFormat::BBCode).size();
                   view.EndUpdate();
               }),
               view);
        std::printf("(%zu bytes of BBCode)\n", bytes);
    }
    ::DestroyWindow(control);
    return 0;
}
