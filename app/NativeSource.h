// SPDX-License-Identifier: GPL-2.0-or-later
// The snapshot source of the system the program runs on.
#pragma once

#include <memory>

#include "snapshot/SnapshotSource.h"

// Made once, at the program's start; it lasts for the program's run.
std::unique_ptr<SnapshotSource> MakeNativeSource();
