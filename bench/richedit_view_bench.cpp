// SPDX-License-Identifier: GPL-2.0-or-later
// The rich-edit report view of the native window (run it on Windows, or under Wine
// through the build's wine-run): a listing's blocks appended one per process, a whole
// mode-3 listing of emulated processes through the report builder, and the read-back
// of the mark-up export; the same cases, on the same lines, as qt_view_bench. A
// listing runs inside one update (redraw off, one stream at its end), as the window
// runs it; the appends one by one with redraw on are timed beside it for comparison.
// Also: the first paint of a report filled while the view was hidden (the first
// listing is made before the window shows, and this is the time the view stays blank
// after the wait cursor has gone), and "Copy all to clipboard" as the window runs it.
// Each case prints the median of its runs.
//
//   richedit_view_bench [runs [case]]     (case: a prefix of the case names, to run only those)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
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
#include "ui/win32/Win32Clipboard.h"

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

// Lets the window and the view paint what they were given, as the window does when a
// command ends.
void Repaint(HWND window)
{
    ::RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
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
// read before them. Returns the median's time per line, in microseconds.
double Report(const std::string& name, const std::vector<double>& millis, const ReportView& view)
{
    const int lines = view.GetLineCount();
    const double median = Median(millis);
    std::printf("%-44s median %9.1f ms  min %9.1f ms  (%zu runs, %d lines, %.2f us/line)\n", name.c_str(), median,
                *std::min_element(millis.begin(), millis.end()), millis.size(), lines, median * 1000.0 / lines);
    std::fflush(stdout);
    return median * 1000.0 / lines;
}

void Fill(CRichEditReportView& view, int processes)
{
    view.ClearReport();
    view.BeginUpdate();
    for (int n = 0; n < processes; ++n) {
        view.AppendReportText(ProcessBlock(n), kColours[n % 6]);
    }
    view.EndUpdate();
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
    // The view is a child of a window of its own, as in the dialog (a long report is
    // cleared by putting a new child in its place).
    HWND frame = ::CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 660, 440, nullptr,
                                   nullptr, ::GetModuleHandleW(nullptr), nullptr);
    HWND control = ::CreateWindowExW(0, CRichEditLibrary::kClassName, L"",
                                     WS_CHILD | WS_VISIBLE | WS_BORDER | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL |
                                         ES_AUTOHSCROLL | WS_VSCROLL | WS_HSCROLL,
                                     0, 0, 640, 400, frame, reinterpret_cast<HMENU>(1012),
                                     ::GetModuleHandleW(nullptr), nullptr);
    if (control == nullptr) {
        std::fprintf(stderr, "no rich-edit control\n");
        return 1;
    }
    CRichEditReportView view(control);
    Repaint(frame);

    std::map<int, double> perLine;
    for (const int processes : {200, 1000, 2000, 4000}) {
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
            Repaint(frame);
        };
        perLine[processes] =
            Report("AppendProcessBlocks/" + std::to_string(processes), Time(runs, [&] { fill(true); }), view);
        // Redrawing after every append grows with the square of the report: once, at
        // the smallest size, is enough to show it.
        if (processes == 1000) {
            Report("AppendProcessBlocks/" + std::to_string(processes) + "/one-by-one-redrawing",
                   Time(1, [&] { fill(false); }), view);
        }
    }

    if (perLine.count(200) != 0 && perLine.count(2000) != 0) {
        std::printf("time per line at 20,000 lines / at 2,000 lines: %.2f\n", perLine[2000] / perLine[200]);
    }

    if (wanted("ShowAfterFillWhileHidden/2000")) {
        // Filled while hidden, as the first listing is; timed from the show to the
        // end of the first paint.
        std::vector<double> millis;
        for (int i = 0; i < runs; ++i) {
            ::ShowWindow(frame, SW_HIDE);
            Fill(view, 2000);
            millis.push_back(Time(1, [&] {
                                 ::ShowWindow(frame, SW_SHOWNOACTIVATE);
                                 Repaint(frame);
                             }).front());
        }
        Report("ShowAfterFillWhileHidden/2000", millis, view);
    }

    for (const auto& [name, format] :
         {std::pair{"bbcode", MarkupFormat::BBCode}, std::pair{"plain", MarkupFormat::Plain}}) {
        const std::string label = std::string("CopyAllToClipboard/2000/") + name;
        if (!wanted(label)) {
            continue;
        }
        // As the window runs the command: inside one update, onto the system's clipboard.
        Fill(view, 2000);
        Repaint(frame);
        CWin32Clipboard clipboard(frame);
        bool placed = true;
        Report(label, Time(runs, [&] {
                   view.BeginUpdate();
                   placed = CopyAllToClipboard(view, format, clipboard) && placed;
                   view.EndUpdate();
                   Repaint(frame);
               }),
               view);
        if (!placed) {
            std::printf("(the clipboard could not be had: the times are not a copy's)\n");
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
                   Repaint(frame);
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
    ::DestroyWindow(frame);
    return 0;
}
