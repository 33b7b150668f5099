// SPDX-License-Identifier: GPL-2.0-or-later
// Where a listing's facts come from: one source per system (the Windows engine over
// Win32, Linux's /proc and friends), a replayed report, or plain structs in tests.
//
// Ownership: the caller owns the snapshot and everything Collect puts into it; a
// source keeps nothing of the caller's and hands out nothing it still owns. A source
// may keep caches of its own between listings (files' version texts, a package
// index); they never change what a listing shows, only how fast it comes.
//
// Failures are facts, never exceptions:
//   - A process that vanishes while the walk is at it is left out of the snapshot,
//     or kept with what was read before it went; never an error.
//   - A detail the account may not read stays empty (owner, command line, modules)
//     and the process carries the detail's Outcome (AccessDenied); the walk goes on.
//   - A query that fails as a whole (services, registered products) leaves its list
//     empty and says why in the ReadResult Collect returns for it; the firewall's
//     failure is its verdict (FirewallState::Error with the reason).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "snapshot/Authenticity.h"
#include "snapshot/ReadResult.h"
#include "snapshot/Snapshot.h"

// A way to walk the processes.
struct BackEnd {
    std::int32_t id = 0;   // what CollectRequest::backEnd names it by
    std::string name;      // "psapi", "toolhelp", "procfs": the command line's and the JSON's word
    std::wstring caption;  // the window's: "Use PSAPI", "Use Toolhelp", "Use procfs"
    bool usable = false;
};

// What one listing asks for. Parts not asked for stay unset in the snapshot.
struct CollectRequest {
    std::int32_t backEnd = 0;  // one of BackEnds(), by id; an unusable one leaves the source's default
    bool registeredProducts = false;
    bool services = false;
    bool processes = true;
    // Per process, besides id, parent, name, times and working set:
    bool owner = false;
    bool commandLine = false;
    bool modules = false;
    bool versionTexts = false;  // company and description of executables (and modules)
};

// What Collect could not read as a whole.
struct CollectResult {
    ReadResult registeredProducts;
    ReadResult services;
    ReadResult processes;
};

class SnapshotSource {
public:
    virtual ~SnapshotSource() = default;

    // The back ends this source can walk with, in the order the window offers them,
    // and the one it takes when the request names none it can use.
    virtual std::vector<BackEnd> BackEnds() = 0;
    virtual std::int32_t DefaultBackEnd() = 0;

    // The account that runs the program, as the system names it; empty when unknown.
    virtual std::wstring UserName() = 0;

    // Fills snapshot as request asks: the system, the user, the program's own process
    // id, the firewall verdict (where the system has a firewall query; its messages
    // for the user go to messages), and the parts asked for. snapshot.time is the
    // caller's. Each process is filled at once, as far as the request asks and the
    // system lets it; see the top of this file for what a failure looks like.
    virtual CollectResult Collect(const CollectRequest& request, Snapshot& snapshot, std::ostream& messages) = 0;

    // The long form of a short (8.3) path; empty when the system knows none (Linux
    // has no short names).
    virtual std::wstring LongPathName(std::wstring_view /*path*/) { return {}; }

    // Checks that each file is the one its signature or its package says (see
    // Authenticity): one verdict per path, in order. A source that can check nothing
    // (a replayed report) answers Unknown for each.
    virtual std::vector<Authenticity> CheckFiles(const std::vector<std::wstring>& paths)
    {
        return std::vector<Authenticity>(paths.size(), Authenticity{AuthenticityState::Unknown,
                                                                    AuthenticitySource::None, {},
                                                                    L"could not be checked: not supported"});
    }
};
