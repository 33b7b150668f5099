// SPDX-License-Identifier: GPL-2.0-or-later
#include "report/ActivityTable.h"

void ActivityTable::BeginActivityPass(bool activity)
{
    if (!activity) {
        m_entries.clear();
        return;
    }
    for (auto& [id, entry] : m_entries) {
        entry.seen = false;
    }
}

void ActivityTable::Store(const ProcessFacts& process)
{
    m_entries[process.id] = ActivityRecord{process.userTime, process.kernelTime, true};
}

bool ActivityTable::CheckActivity(bool activity, const ProcessFacts& process)
{
    if (!activity) {
        Store(process);
        return true;
    }
    // Either 32-bit half zero means no creation time is known (emulated processes, or
    // times that could not be read): such a process cannot be compared, so it always
    // shows.
    if ((process.creationTime & 0xFFFFFFFFu) == 0 || (process.creationTime >> 32) == 0) {
        return true;
    }
    const auto found = m_entries.find(process.id);
    if (found == m_entries.end()) {
        Store(process);
        return true;
    }
    ActivityRecord& entry = found->second;
    entry.seen = true;
    if (entry.userTime == process.userTime && entry.kernelTime == process.kernelTime) {
        return false;
    }
    entry.userTime = process.userTime;
    entry.kernelTime = process.kernelTime;
    return true;
}

void ActivityTable::EndActivityPass(bool activity)
{
    if (!activity) {
        return;
    }
    std::erase_if(m_entries, [](const auto& item) { return !item.second.seen; });
}

const ActivityRecord* ActivityTable::Find(std::uint32_t processId) const
{
    const auto found = m_entries.find(processId);
    return found == m_entries.end() ? nullptr : &found->second;
}
