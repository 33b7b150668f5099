// SPDX-License-Identifier: GPL-2.0-or-later
// Runs a whole process walk and keeps what each step left in the record, as the
// report does: the record is reused and its modules emptied after every process.
#pragma once

#include <string>
#include <vector>

#include "EngineFixture.h"
#include "formats/VersionBlock.h"
#include "tests/platform/VersionResources.h"

// A copy of one step's record, taken when the walk yields it, so later steps that reuse and change
// the record leave earlier results alone. The two vectors modules and moduleCompanies are
// parallel: index i of each comes from the same module entry.
struct Seen {
    std::wstring name;
    DWORD id = 0;
    DWORD parent = 0;
    bool hasCommandLine = false;
    std::wstring commandLine;
    std::wstring account;
    FILETIME creation = {};
    FILETIME user = {};
    FILETIME kernel = {};
    SIZE_T peak = 0;
    SIZE_T workingSet = 0;
    std::wstring company;
    std::wstring description;
    std::vector<std::wstring> modules;
    std::vector<std::wstring> moduleCompanies;
};

inline Seen Capture(const CKestrove::CProcessEntry& record)
{
    Seen seen;
    seen.name = std::wstring(CKestrove::TextOf(record.fileName));
    seen.id = record.processId;
    seen.parent = record.parentProcessId;
    // A null command line and an empty one both leave commandLine empty, so this flag is what lets
    // a test tell them apart.
    seen.hasCommandLine = record.commandLine != nullptr;
    if (record.commandLine) {
        seen.commandLine = record.commandLine.get();
    }
    seen.account = std::wstring(CKestrove::TextOf(record.accountName));
    seen.creation = record.creationTime;
    seen.user = record.userTime;
    seen.kernel = record.kernelTime;
    seen.peak = record.peakWorkingSetSize;
    seen.workingSet = record.workingSetSize;
    seen.company = record.companyName;
    seen.description = record.fileDescription;
    for (const CKestrove::CModuleEntry& module : record.modules) {
        seen.modules.emplace_back(CKestrove::TextOf(module.fileName));
        seen.moduleCompanies.push_back(module.companyName);
    }
    return seen;
}

inline std::vector<Seen> Walk(CKestrove& engine)
{
    std::vector<Seen> seen;
    CKestrove::CProcessEntry record;
    // The same record is handed to every call: FirstProcess once, then NextProcess until it
    // returns false.
    for (bool more = engine.FirstProcess(record); more; more = engine.NextProcess(record)) {
        seen.push_back(Capture(record));
        record.modules.clear();
        // If NextProcess never returns false, the walk stops after 10001 captures and the test
        // fails, rather than hanging or using up memory.
        if (seen.size() > 10000) {
            ADD_FAILURE() << "the walk does not end";
            break;
        }
    }
    return seen;
}

