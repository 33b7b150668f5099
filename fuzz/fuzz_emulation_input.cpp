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

namespace {

// The lines the readers find in the text: after a UTF-8 byte order mark, those of the
// rest; after a UTF-16 one, one per LF unit and one for a last line without it (half
// a unit at the end is a character of its own).
std::size_t TextLines(std::string_view text, std::size_t byteLines)
{
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        return SplitLines(text.substr(3)).size();
    }
    if (text.substr(0, 2) != "\xFF\xFE" && text.substr(0, 2) != "\xFE\xFF") {
        return byteLines;
    }
    const bool little = text[0] == '\xFF';
    std::size_t lines = 0;
    bool lineOpen = false;
    for (std::size_t at = 2; at < text.size(); at += 2) {
        const bool feed = at + 1 < text.size() && text[at + (little ? 0 : 1)] == '\n' && text[at + (little ? 1 : 0)] == 0;
        lines += feed;
        lineOpen = !feed;
    }
    return lines + (lineOpen ? 1 : 0);
}

}  // namespace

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

    // A byte order mark chooses how the readers take the text.
    lines = TextLines(text, lines);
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
