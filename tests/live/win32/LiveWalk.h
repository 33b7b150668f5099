// SPDX-License-Identifier: GPL-2.0-or-later
// A whole process walk through the engine as the live Windows tests see it:
// what each step left in the record, kept before the record is reused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/Kestrove.h"
#include "platform/Types.h"

namespace live {

// What one step of the walk gave.
struct Record {
    DWORD processId = 0;
    DWORD parentProcessId = 0;
    std::wstring fileName;
    bool hasCommandLine = false;
    std::wstring commandLine;
    std::wstring accountName;
    std::uint64_t creationTime = 0;
    std::uint64_t exitTime = 0;
    std::uint64_t userTime = 0;
    std::uint64_t kernelTime = 0;
    SIZE_T workingSetSize = 0;
    SIZE_T peakWorkingSetSize = 0;
    std::wstring companyName;
    std::wstring fileDescription;
    std::vector<std::wstring> modules;
};

inline std::uint64_t FileTimeValue(const FILETIME& time)
{
    return std::uint64_t{time.dwHighDateTime} << 32 | time.dwLowDateTime;
}

// Walks every process with the back end and options given; afterStep runs after each
// step (the index of the step, from 0).
template <typename AfterStep>
std::vector<Record> Walk(std::int32_t backEnd, std::uint32_t options, AfterStep afterStep)
{
    std::vector<Record> records;
    CKestrove engine;
    if (engine.ChooseBackEnd(backEnd) != backEnd) {
        return records;
    }
    engine.SetOption(options, 1);
    CKestrove::CProcessEntry entry;
    std::size_t step = 0;
    for (bool more = engine.FirstProcess(entry); more; more = engine.NextProcess(entry)) {
        Record record;
        record.processId = entry.processId;
        record.parentProcessId = entry.parentProcessId;
        record.fileName = std::wstring(CKestrove::TextOf(entry.fileName));
        record.hasCommandLine = entry.commandLine != nullptr;
        if (entry.commandLine) {
            record.commandLine = entry.commandLine.get();
        }
        record.accountName = std::wstring(CKestrove::TextOf(entry.accountName));
        record.creationTime = FileTimeValue(entry.creationTime);
        record.exitTime = FileTimeValue(entry.exitTime);
        record.userTime = FileTimeValue(entry.userTime);
        record.kernelTime = FileTimeValue(entry.kernelTime);
        record.workingSetSize = entry.workingSetSize;
        record.peakWorkingSetSize = entry.peakWorkingSetSize;
        record.companyName = entry.companyName;
        record.fileDescription = entry.fileDescription;
        for (const CKestrove::CModuleEntry& module : entry.modules) {
            record.modules.emplace_back(CKestrove::TextOf(module.fileName));
        }
        entry.modules.clear();
        records.push_back(std::move(record));
        afterStep(step++);
    }
    return records;
}

inline std::vector<Record> Walk(std::int32_t backEnd, std::uint32_t options)
{
    return Walk(backEnd, options, [](std::size_t) {});
}

inline const Record* Find(const std::vector<Record>& records, DWORD processId)
{
    for (const Record& record : records) {
        if (record.processId == processId) {
            return &record;
        }
    }
    return nullptr;
}

}  // namespace live
