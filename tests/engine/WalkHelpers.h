// SPDX-License-Identifier: GPL-2.0-or-later
// Runs a whole process walk and keeps what each step left in the record, as the
// report does: the record is reused and its modules emptied after every process.
#pragma once

#include <string>
#include <vector>

#include "EngineFixture.h"
#include "platform/VersionBlock.h"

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
    for (bool more = engine.FirstProcess(record); more; more = engine.NextProcess(record)) {
        seen.push_back(Capture(record));
        record.modules.clear();
        if (seen.size() > 10000) {
            ADD_FAILURE() << "the walk does not end";
            break;
        }
    }
    return seen;
}

// A version resource with one language block holding the two texts.
inline std::vector<std::uint8_t> VersionResource(const std::wstring& company, const std::wstring& description,
                                                  WORD language = 0x0409, WORD codePage = 0x04B0)
{
    sys::VersionResourceSpec spec;
    wchar_t key[9];
    static const wchar_t kHex[] = L"0123456789abcdef";
    const unsigned value = (static_cast<unsigned>(language) << 16) | codePage;
    for (int i = 0; i < 8; ++i) {
        key[i] = kHex[(value >> (28 - 4 * i)) & 0xF];
    }
    key[8] = L'\0';
    sys::VersionStringTable table;
    table.key = key;
    if (!company.empty()) {
        table.strings.emplace_back(L"CompanyName", company);
    }
    if (!description.empty()) {
        table.strings.emplace_back(L"FileDescription", description);
    }
    spec.stringTables.push_back(table);
    spec.translation = sys::TranslationBytes({{language, codePage}});
    return sys::BuildVersionResource(spec);
}
