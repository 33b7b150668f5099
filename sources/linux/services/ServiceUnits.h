// SPDX-License-Identifier: GPL-2.0-or-later
// What the Linux service sources say, in the listing's terms: systemd's unit states
// and unit-file states, and the kernel's module list. Text in, values out; no I/O.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "snapshot/ServiceEntry.h"

namespace sys {

// A unit's ActiveState: active, reloading and refreshing are running, activating is
// starting, deactivating stopping, inactive stopped, failed failed; anything else
// (maintenance, a state not known yet) unknown.
ServiceState ServiceStateOfUnit(std::string_view activeState);

// Whether the snapshot keeps a unit in that state: every state systemd names that we
// know, stopped and failed ones included, so that a product installed but not running
// can be told (the report lists only the live ones).
bool IsListedUnitState(ServiceState state);

// A unit's UnitFileState as a start type. enabled and enabled-runtime start with the
// system (automatic); disabled and masked (masked-runtime) ones never start on their
// own (disabled); static, indirect, generated, transient, alias, linked and
// linked-runtime ones start when something asks for them (manual); anything else
// (bad, an empty state for a unit without a file, a state not known yet) unknown.
StartType StartTypeOfUnitFile(std::string_view unitFileState);

// Whether a unit name names a service unit ("ssh.service").
bool IsServiceUnit(std::string_view unitName);

struct KernelModule {
    std::string name;
    ServiceState state;  // running when live, starting while loading, stopping while unloading
};

// The modules of /proc/modules ("name size refcount deps state address" per line), in
// the file's order. Lines without a state field are left out.
std::vector<KernelModule> ParseKernelModules(std::string_view text);

}  // namespace sys
