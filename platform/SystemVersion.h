// SPDX-License-Identifier: GPL-2.0-or-later
// Questions about the version of the system in force.
#pragma once

#include "platform/Types.h"

namespace sys {

// Whether the system is of the NT family at version major.minor or later; false when
// its version cannot be read.
bool IsNtVersionAtLeast(DWORD major, DWORD minor);

}  // namespace sys
