// SPDX-License-Identifier: GPL-2.0-or-later
// The services and drivers of a Linux listing: systemd's service units over D-Bus, and
// the kernel's loaded modules as drivers.
//
// Listed, as Windows' scan lists the services that are not stopped: the service units
// systemd has loaded that run or are on their way in or out (ActiveState active,
// reloading, refreshing, activating, deactivating), in the order of their unit ids;
// inactive, failed and units in any other state are not. Each with its description as
// the name (the unit id where it has none), the unit id, its main process (0 when
// none), its state (ServiceUnits.h) and start type from its UnitFileState. Then every
// loaded kernel module, in /proc/modules's order: a driver, its name twice, process 0,
// running (starting while it loads, stopping while it unloads), start type System.
//
// When systemd cannot be reached the list stays empty, kernel modules included, and the
// result says why: AccessDenied (the bus refused the connection), NotSupported (no
// libsystemd, no system bus, or no systemd on it), Failed with the errno otherwise.
#pragma once

#include <string>

#include "snapshot/ReadResult.h"
#include "snapshot/ServiceEntry.h"

namespace sys {

// busAddress: empty for the system bus (DBUS_SYSTEM_BUS_ADDRESS honoured).
ReadResult ReadServiceList(const std::string& busAddress, const std::string& modulesPath, ServiceList& services);

}  // namespace sys
