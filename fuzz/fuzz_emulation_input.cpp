// Feeds arbitrary bytes to the emulation readers as both files' contents.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "recognition/EmulationInput.h"
#include "recognition/EmulationLines.h"

namespace {

void Require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A copy of exactly the input's size, so reading past it is caught.
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string_view text(bytes);

    std::size_t lines = 0;
    std::size_t lineBytes = 0;
    ForEachLine(text, [&](std::string_view line) {
        ++lines;
        lineBytes += line.size();
        Require(line.data() >= text.data() && line.data() + line.size() <= text.data() + text.size());
        Require(line.find('\n') == std::string_view::npos);

        const EmulatedProcess p = ParseProcessLine(line, 1);
        Require(p.name.size() <= line.size());
        Require(p.company.size() <= line.size());
        Require(p.description.size() <= line.size());
        Require(line.find(p.name) == 0);
        Require(p.company.empty() || line.find(p.company) != std::string_view::npos);
        Require(p.description.empty() || line.find(p.description) != std::string_view::npos);
    });
    Require(lines <= size);
    Require(lineBytes <= size);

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
        Require(pieces.size() == whole.size());
        for (std::size_t i = 0; i < whole.size(); ++i) {
            Require(pieces[i] == whole[i]);
        }
    }

    ServiceList services;
    ReadServicesText(text, services);
    Require(services.size() == lines);
    for (const ServiceEntry& s : services) {
        Require(s.processId == 0);
    }

    EmulatedProcessList processes;
    ReadProcessesText(text, processes, services);
    // Every line yields at most one process or one new service.
    Require(processes.size() + (services.size() - lines) <= lines);
    std::int32_t expected = 0;
    for (const EmulatedProcess& p : processes) {
        Require(p.number == ++expected);
    }
    for (const ServiceEntry& s : services) {
        Require(s.processId <= processes.size());
    }

    // A second read refills the processes instead of adding to them.
    const std::size_t before = processes.size();
    const std::size_t servicesBefore = services.size();
    ReadProcessesText(text, processes, services);
    Require(processes.size() == before);
    Require(services.size() == servicesBefore);
    return 0;
}
