// SPDX-License-Identifier: GPL-2.0-or-later
// What the Linux service sources say, turned into the service manager's terms:
// systemd's unit states and the kernel's module list. Text in, values out; no I/O.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ServiceCalls.h"

namespace sys {

// A unit's ActiveState as a service state: active and reloading are running,
// activating and deactivating are pending, anything else (inactive, failed,
// maintenance, a state not known yet) is stopped.
DWORD ServiceStateOfUnit(std::string_view activeState);

// Whether a unit name names a service unit ("ssh.service").
bool IsServiceUnit(std::string_view unitName);

struct KernelModule {
    std::string name;
    DWORD state;  // running when live, start or stop pending while loading or unloading
};

// The modules of /proc/modules ("name size refcount deps state address" per line), in
// the file's order. Lines without a state field are left out.
std::vector<KernelModule> ParseKernelModules(std::string_view text);

}  // namespace sys
