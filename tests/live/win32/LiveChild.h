// SPDX-License-Identifier: GPL-2.0-or-later
// Child processes with a known command line for the tests on the live Windows
// system, and a walk through the engine that copies every record out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/Kestrove.h"
#include "platform/Types.h"

namespace live {

// A running child that waits for its standard input to end. Stopped when it goes out
// of scope.
class CChild {
public:
    // Starts program with this command line and returns once it has said that it runs
    // (so it has loaded its libraries). Empty when it fails.
    static std::optional<CChild> Start(const std::wstring& program, const std::wstring& commandLine);

    CChild(CChild&& other) noexcept;
    CChild& operator=(CChild&&) = delete;
    CChild(const CChild&) = delete;
    ~CChild();

    DWORD Pid() const { return m_pid; }
    // Ends the child (its input closes), waits for it and lets go of it, so that its id
    // names no process any more.
    void Stop();

private:
    CChild(HANDLE process, DWORD pid, HANDLE input) : m_process(process), m_pid(pid), m_input(input) {}

    HANDLE m_process = nullptr;
    DWORD m_pid = 0;
    HANDLE m_input = nullptr;
};

// A private folder with a copy of a program in it, under a name with blanks and
// letters beyond ASCII; removed with the folder.
class CProgramCopy {
public:
    CProgramCopy(const std::wstring& original, const std::wstring& name);
    ~CProgramCopy();
    CProgramCopy(const CProgramCopy&) = delete;
    CProgramCopy& operator=(const CProgramCopy&) = delete;

    // The copy's full path, as the system reports it; empty when the copy failed.
    const std::wstring& Path() const { return m_path; }

private:
    std::wstring m_folder;
    std::wstring m_path;
};

// The command line of a child: its path in quotes, a quoted argument with blanks and
// one that is not ASCII.
std::wstring ChildCommandLine(const std::wstring& program);

// One process record as the engine filled it.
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

// Walks every process with the back end and options given; afterStep runs after each
// step (the index of the step, from 0).
template <typename AfterStep>
std::vector<Record> Walk(std::int32_t backEnd, std::uint32_t options, AfterStep afterStep);
std::vector<Record> Walk(std::int32_t backEnd, std::uint32_t options);

const Record* Find(const std::vector<Record>& records, DWORD processId);

std::uint64_t FileTimeValue(const FILETIME& time);
std::uint64_t NowAsFileTime();

// The system's own texts.
std::wstring WindowsDirectory();
std::wstring UserName();
std::wstring FullPath(const std::wstring& path);
// Lower case, for paths compared as Windows compares them.
std::wstring Folded(std::wstring text);

// The modules loaded in this process.
std::vector<HMODULE> LoadedModules();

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

}  // namespace live
