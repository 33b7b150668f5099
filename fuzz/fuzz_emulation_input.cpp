// SPDX-License-Identifier: GPL-2.0-or-later
// Feeds arbitrary bytes to the emulation readers as both files' contents.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "sources/emulation/EmulationInput.h"
#include "sources/emulation/EmulationLines.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fuzz::CHeapPeak heap;
    // A copy of exactly the input's size, so reading past it is caught.
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string_view text(bytes);

    std::size_t lines = 0;
    std::size_t lineBytes = 0;
    ForEachLine(text, [&](std::string_view line) {
        ++lines;
        lineBytes += line.size();
        FUZZ_CHECK(line.data() >= text.data() && line.data() + line.size() <= text.data() + text.size());
        FUZZ_CHECK(line.find('\n') == std::string_view::npos);

        const EmulatedProcess p = ParseProcessLine(line, 1);
        FUZZ_CHECK(p.name.size() <= line.size());
        FUZZ_CHECK(p.company.size() <= line.size());
        FUZZ_CHECK(p.description.size() <= line.size());
        FUZZ_CHECK(line.find(p.name) == 0);
        FUZZ_CHECK(p.company.empty() || line.find(p.company) != std::string_view::npos);
        FUZZ_CHECK(p.description.empty() || line.find(p.description) != std::string_view::npos);
    });
    FUZZ_CHECK(lines <= size);
    FUZZ_CHECK(lineBytes <= size);

    // The file reader takes its text in pieces: any cut must give the same lines.
    if (size > 0) {
        const std::vector<std::string_view> whole = SplitLines(text);
        const std::size_t piece = 1 + data[0] % 17;
        std::vector<std::string> pieces;
        CLineSplitter splitter;
        const auto collect = [&pieces](std::string_view line) { pieces.emplace_back(line); };
        for (std::size_t at = 0; at < size; at += piece) {
            splitter.Feed(text.substr(at, piece), collect);
        }
        splitter.Finish(collect);
        FUZZ_CHECK(pieces.size() == whole.size());
        for (std::size_t i = 0; i < whole.size(); ++i) {
            FUZZ_CHECK(pieces[i] == whole[i]);
        }
    }

    ServiceList services;
    ReadServicesText(text, services);
    FUZZ_CHECK(services.size() == lines);
    for (const ServiceEntry& s : services) {
        FUZZ_CHECK(s.processId == 0);
    }

    EmulatedProcessList processes;
    ReadProcessesText(text, processes, services);
    // Every line yields at most one process or one new service.
    FUZZ_CHECK(processes.size() + (services.size() - lines) <= lines);
    std::int32_t expected = 0;
    for (const EmulatedProcess& p : processes) {
        FUZZ_CHECK(p.number == ++expected);
    }
    for (const ServiceEntry& s : services) {
        FUZZ_CHECK(s.processId <= processes.size());
    }

    // A second read refills the processes instead of adding to them.
    const std::size_t before = processes.size();
    const std::size_t servicesBefore = services.size();
    ReadProcessesText(text, processes, services);
    FUZZ_CHECK(processes.size() == before);
    FUZZ_CHECK(services.size() == servicesBefore);
    heap.CheckBound();
    return 0;
}
