// SPDX-License-Identifier: GPL-2.0-or-later
#include "report/ActivityTable.h"

namespace {

bool SameTime(const FILETIME& a, const FILETIME& b)
{
    return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

}  // namespace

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

void ActivityTable::Store(const CKestrove::CProcessEntry& record)
{
    m_entries[record.processId] = ActivityRecord{record.userTime, record.kernelTime, true};
}

bool ActivityTable::CheckActivity(bool activity, const CKestrove::CProcessEntry& record)
{
    if (!activity) {
        Store(record);
        return true;
    }
    // Either half zero means no creation time is known (emulated processes, or times
    // that could not be read): such a process cannot be compared, so it always shows.
    if (record.creationTime.dwLowDateTime == 0 || record.creationTime.dwHighDateTime == 0) {
        return true;
    }
    const auto found = m_entries.find(record.processId);
    if (found == m_entries.end()) {
        Store(record);
        return true;
    }
    ActivityRecord& entry = found->second;
    entry.seen = true;
    if (SameTime(entry.userTime, record.userTime) && SameTime(entry.kernelTime, record.kernelTime)) {
        return false;
    }
    entry.userTime = record.userTime;
    entry.kernelTime = record.kernelTime;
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
