// SPDX-License-Identifier: GPL-2.0-or-later
// The Windows snapshot source: the engine CKestrove walks the processes through PSAPI or
// Toolhelp, the service control manager lists the services and drivers, COM asks
// Windows Firewall and WMI the Security Center, each through the Win32 calls of the
// system in force (platform/: the real one on Windows, the scriptable double in tests).
//
// What each part of the snapshot holds is the engine's record, field for field: a
// process that cannot be opened keeps the engine's name for it (the error text under
// PSAPI, the bare executable name under Toolhelp) and empty details; a process that
// ended mid-walk is listed as far as the engine read it. The owner "SYSTEM" is the
// system's own account (Hide System).
#pragma once

#include "snapshot/SnapshotSource.h"

class CWindowsSource : public SnapshotSource {
public:
    std::vector<BackEnd> BackEnds() override;
    std::int32_t DefaultBackEnd() override;
    std::wstring UserName() override;
    CollectResult Collect(const CollectRequest& request, Snapshot& snapshot, std::ostream& messages) override;
    std::wstring LongPathName(std::wstring_view path) override;
};
