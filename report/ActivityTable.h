// SPDX-License-Identifier: GPL-2.0-or-later
// The processor times of each process at the previous listing, so that a listing
// with "Activity" on can show only the processes that ran since then. The dialog
// keeps one table for its whole life.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>

#include "snapshot/ProcessFacts.h"

struct ActivityRecord {
    std::uint64_t userTime = 0;
    std::uint64_t kernelTime = 0;
    bool seen = false;  // met during the current listing
};

class ActivityTable {
public:
    // At the start of a listing: with activity off the table is emptied; with it on
    // every entry is marked unseen and keeps its times.
    void BeginActivityPass(bool activity);

    // Whether to show the process. With activity off the process is stored and shown.
    // With it on, a process without a creation time is shown and not stored, a new
    // one is stored and shown, and a known one is skipped when its user and kernel
    // times are unchanged, else its times are updated and it is shown.
    bool CheckActivity(bool activity, const ProcessFacts& process);

    // At the end of a listing with activity on: entries not met are dropped (ended
    // processes, and those a Hide filter skipped).
    void EndActivityPass(bool activity);

    // The entry for a process id; null when there is none.
    const ActivityRecord* Find(std::uint32_t processId) const;
    std::size_t Size() const { return m_entries.size(); }

private:
    void Store(const ProcessFacts& process);

    std::map<std::uint32_t, ActivityRecord> m_entries;
};
