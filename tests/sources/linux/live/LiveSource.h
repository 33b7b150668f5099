// SPDX-License-Identifier: GPL-2.0-or-later
// The Linux source on the live machine, as the live tests ask it.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "sources/linux/LinuxSource.h"

namespace live_source {

// The processes of one listing as request asks (processes always), from the machine's
// /proc; packages as given (none unless asked).
inline std::vector<ProcessFacts> Processes(CollectRequest request,
                                           sys::PackageSources packages = sys::PackageSources::None())
{
    sys::LinuxSourcePlaces places;
    places.packages = std::move(packages);
    sys::CLinuxSource source(places);
    request.processes = true;
    Snapshot snapshot;
    std::ostringstream messages;
    source.Collect(request, snapshot, messages);
    return snapshot.processes.value_or(std::vector<ProcessFacts>());
}

inline const ProcessFacts* Find(const std::vector<ProcessFacts>& processes, std::uint32_t id)
{
    for (const ProcessFacts& process : processes) {
        if (process.id == id) {
            return &process;
        }
    }
    return nullptr;
}

inline CollectRequest OwnerAndCommandLine()
{
    CollectRequest request;
    request.owner = true;
    request.commandLine = true;
    return request;
}

}  // namespace live_source
