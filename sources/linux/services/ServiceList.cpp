// SPDX-License-Identifier: GPL-2.0-or-later
#include "sources/linux/services/ServiceList.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <vector>

#include "sources/linux/services/ServiceUnits.h"
#include "sources/linux/services/SystemdBus.h"
#include "text/Utf8.h"

namespace sys {

namespace {

// Maps a positive errno to an outcome: refusals become AccessDenied, a missing library, socket or
// listener NotSupported, anything else Failed, the errno kept in each case.
ReadResult ConnectionFailure(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return ReadResult::Of(Outcome::AccessDenied, error);
    case ENOSYS:        // no libsystemd
    case ENOENT:        // no bus socket
    case ECONNREFUSED:  // nobody listening on it
        return ReadResult::Of(Outcome::NotSupported, error);
    default:
        return ReadResult::Of(Outcome::Failed, error);
    }
}

std::string ReadWholeFile(const std::string& path)
{
    // A file that cannot be opened yields an empty string, so ParseKernelModules returns no
    // modules and no drivers are added, rather than the read failing.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

ReadResult ReadServiceList(const std::string& busAddress, const std::string& modulesPath, ServiceList& services)
{
    // Cleared first so that every early return below leaves the list empty, drivers included.
    services.clear();
    CSystemdBus bus;
    if (const int connected = bus.Connect(busAddress); connected < 0) {
        // Connect returns a negative errno; it is negated here so ConnectionFailure sees EACCES,
        // ENOENT and the like.
        return ConnectionFailure(-connected);
    }
    if (!bus.SystemdIsOnTheBus()) {
        return ReadResult::Of(Outcome::NotSupported);
    }
    std::vector<SystemdUnit> units;
    if (const int listed = bus.ListServiceUnits(units); listed < 0) {
        return ReadResult::Of(listed == -EACCES || listed == -EPERM ? Outcome::AccessDenied : Outcome::Failed, -listed);
    }
    // Sorted by unit id, so the listing's order does not depend on the order the manager answered
    // in.
    std::sort(units.begin(), units.end(), [](const SystemdUnit& a, const SystemdUnit& b) { return a.name < b.name; });
    for (const SystemdUnit& unit : units) {
        const ServiceState state = ServiceStateOfUnit(unit.activeState);
        // Units whose ActiveState maps to Unknown are skipped; IsListedUnitState decides which
        // states pass.
        if (!IsListedUnitState(state)) {
            continue;
        }
        ServiceEntry& entry = services.emplace_back();
        entry.name = Utf8ToWide(unit.description.empty() ? unit.name : unit.description);
        entry.serviceName = Utf8ToWide(unit.name);
        // Each unit costs two more bus calls, MainPID and UnitFileState, which fall back to 0 and
        // to an empty state (start type Unknown) when the unit does not answer.
        entry.processId = bus.MainProcessOf(unit.path);
        entry.state = state;
        entry.startType = StartTypeOfUnitFile(bus.UnitFileStateOf(unit.path));
    }
    // Kernel modules follow the services, in /proc/modules order.
    for (const KernelModule& module : ParseKernelModules(ReadWholeFile(modulesPath))) {
        ServiceEntry& entry = services.emplace_back();
        entry.name = Utf8ToWide(module.name);
        entry.serviceName = entry.name;
        entry.driver = true;
        entry.state = module.state;
        entry.startType = StartType::System;
    }
    return ReadResult::Success();
}

}  // namespace sys
