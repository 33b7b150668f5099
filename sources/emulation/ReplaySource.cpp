// SPDX-License-Identifier: GPL-2.0-or-later
#include "sources/emulation/ReplaySource.h"

#include <algorithm>
#include <utility>

#include "sources/emulation/EmulationInput.h"
#include "text/Utf16.h"

namespace {

// A replayed name is held as the Windows engine's record holds a name: 255 UTF-16
// units at most.
constexpr std::size_t kNameUnits = 255;

bool AnyBackEndUsable(SnapshotSource& host)
{
    const std::vector<BackEnd> backEnds = host.BackEnds();
    return std::any_of(backEnds.begin(), backEnds.end(), [](const BackEnd& backEnd) { return backEnd.usable; });
}

}  // namespace

CReplaySource::CReplaySource(SnapshotSource& host, std::filesystem::path directory, const sys::CodePage& codePage)
    : m_host(host), m_directory(std::move(directory)), m_codePage(codePage)
{
}

CollectResult CReplaySource::Collect(const CollectRequest& request, Snapshot& snapshot, std::ostream& messages)
{
    CollectRequest live = request;
    live.services = false;
    live.processes = false;
    CollectResult result = m_host.Collect(live, snapshot, messages);
    snapshot.replayed = true;
    if (!request.services && !request.processes) {
        return result;
    }

    ServiceList services;
    bool servicesNotText = false;
    if (request.services) {
        ReadServicesFile(m_directory, services, m_codePage, &servicesNotText);
    }
    // A walk needs a back end, replayed or not.
    const bool walk = request.processes && AnyBackEndUsable(m_host);
    std::vector<ProcessFacts> processes;
    if (walk) {
        processes.reserve(CountProcessLines(m_directory));
    }
    // Each process goes into the snapshot as its line is read: a large report is never
    // held in its 8-bit and its wide form at once.
    bool processesNotText = false;
    const bool read = ReadProcessesFile(
        m_directory,
        [&](const EmulatedProcess& line, const sys::CodePage& codePage) {
            if (!walk) {
                return;
            }
            ProcessFacts& process = processes.emplace_back();
            process.id = static_cast<std::uint32_t>(line.number);
            process.name = codePage.ToWide(line.name);
            process.name.resize(sys::Utf16CutLength(process.name, kNameUnits));
            process.company = codePage.ToWide(line.company);
            process.description = codePage.ToWide(line.description);
        },
        services, m_codePage, &processesNotText);
    if (!read) {
        processes.clear();
    }
    // The listing goes on with what the file gave; the user is told why it looks odd.
    for (const auto& [notText, name] : {std::pair{processesNotText, L"processes.txt"},
                                        std::pair{servicesNotText, L"services.txt"}}) {
        if (notText) {
            snapshot.inputWarnings.push_back(std::wstring(name) +
                                             L" is not text (it holds NUL bytes): read as 8-bit text");
        }
    }
    if (request.services) {
        snapshot.services = std::move(services);
    }
    if (request.processes) {
        snapshot.processes = std::move(processes);
    }
    return result;
}
