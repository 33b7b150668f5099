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
//
// CheckFiles checks each file by Authenticode, its own signature or a system catalog's
// (FileTrust.h): the same path given twice is checked once. A path as the system
// gives it for its earliest processes ("\??\C:\...", "\SystemRoot\...") is read
// as the file it names; a bare name, as Toolhelp gives it, cannot be checked.
#pragma once

#include "snapshot/SnapshotSource.h"

class CWindowsSource : public SnapshotSource {
public:
    std::vector<BackEnd> BackEnds() override;
    std::int32_t DefaultBackEnd() override;
    std::wstring UserName() override;
    CollectResult Collect(const CollectRequest& request, Snapshot& snapshot, std::ostream& messages) override;
    std::wstring LongPathName(std::wstring_view path) override;
    std::vector<Authenticity> CheckFiles(const std::vector<std::wstring>& paths) override;
};
