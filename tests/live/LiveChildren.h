// SPDX-License-Identifier: GPL-2.0-or-later
// Child processes with known arguments for the tests on the live machine, and a walk
// through the engine that copies every record out.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/Kestrove.h"

namespace live {

// A running child: a program that waits for its standard input to end. Stopped and
// reaped when it goes out of scope.
class CChild {
public:
    // Starts program with argv (argv[0] included) and returns once it has written its
    // first output (so it has loaded its libraries); as user uid (and its group) when
    // given. Empty when it fails.
    static std::optional<CChild> Start(const std::string& program, const std::vector<std::string>& argv,
                                       std::optional<uid_t> uid = std::nullopt);

    CChild(CChild&& other) noexcept;
    CChild& operator=(CChild&&) = delete;
    CChild(const CChild&) = delete;
    ~CChild();

    pid_t Pid() const { return m_pid; }
    // Ends the child (its input closes) and reaps it, so its id names no process.
    void Stop();

private:
    CChild(pid_t pid, int input) : m_pid(pid), m_input(input) {}

    pid_t m_pid = -1;
    int m_input = -1;
};

// A private directory that the tests' children run from, readable by every user, with
// a copy of the shell at a path longer than 255 characters.
class CDeepProgram {
public:
    CDeepProgram();
    ~CDeepProgram();
    CDeepProgram(const CDeepProgram&) = delete;
    CDeepProgram& operator=(const CDeepProgram&) = delete;

    const std::string& Path() const { return m_program; }
    bool Valid() const { return !m_program.empty(); }

private:
    std::string m_base;
    std::string m_program;
};

// The arguments of a shell child that says it runs, then waits for its input to end,
// with a quoted argument holding blanks and one that is not ASCII.
std::vector<std::string> WaitingShellArguments(const std::string& program);

// One process record as the engine filled it.
struct Record {
    DWORD processId = 0;
    DWORD parentProcessId = 0;
    std::wstring fileName;
    bool hasCommandLine = false;
    std::wstring commandLine;
    std::wstring accountName;
    std::uint64_t creationTime = 0;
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
// Now as a FILETIME value (100 ns units since 1601).
std::uint64_t NowAsFileTime();

// UTF-8 to wide text for expected values.
std::wstring Wide(const std::string& utf8);

// The first 255 characters, as a record's text buffers keep.
std::wstring Cut255(const std::wstring& text);

// Text joined with blanks, as the command line of a Linux process is shown.
std::string Joined(const std::vector<std::string>& argv);

// The passwd name of a uid, empty when it has none.
std::string PasswdName(uid_t uid);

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
