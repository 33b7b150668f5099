// SPDX-License-Identifier: GPL-2.0-or-later
// A saved report replayed in place of the live system's processes and services:
// processes.txt and services.txt of a directory. Everything else (the system, the
// firewall, the registered products, the user, the program's own process id, the long
// form of short paths) comes from the live source it is given, the host.
//
// A replayed process has what its line gives: the name (cut to 255 UTF-16 units, as
// a record of the Windows engine holds it), the company and the description, and its
// place among the process lines as its id. No owner, command line, times, parent or
// modules. processes.txt is read at every listing that needs processes or services,
// since its service lines give services their host process or add services of their
// own. Missing files replay nothing; nothing else is an error. A file that is not text
// (see ReadProcessesFile) is replayed all the same, with a warning in the snapshot.
#pragma once

#include <filesystem>

#include "snapshot/SnapshotSource.h"
#include "text/CodePage.h"

class CReplaySource : public SnapshotSource {
public:
    // Both must outlive the source. The files' bytes above 127 are in codePage.
    CReplaySource(SnapshotSource& host, std::filesystem::path directory,
                  const sys::CodePage& codePage = sys::UserCodePage());

    std::vector<BackEnd> BackEnds() override { return m_host.BackEnds(); }
    std::int32_t DefaultBackEnd() override { return m_host.DefaultBackEnd(); }
    std::wstring UserName() override { return m_host.UserName(); }
    CollectResult Collect(const CollectRequest& request, Snapshot& snapshot, std::ostream& messages) override;
    std::wstring LongPathName(std::wstring_view path) override { return m_host.LongPathName(path); }

private:
    SnapshotSource& m_host;
    std::filesystem::path m_directory;
    const sys::CodePage& m_codePage;
};
