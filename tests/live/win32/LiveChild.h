// SPDX-License-Identifier: GPL-2.0-or-later
// Child processes with a known command line for the tests on the live Windows
// system, and a walk through the engine that copies every record out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/Kestrove.h"
#include "tests/live/win32/LiveWalk.h"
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

std::uint64_t NowAsFileTime();

// The system's own texts.
std::wstring WindowsDirectory();
std::wstring UserName();
std::wstring FullPath(const std::wstring& path);
// Lower case, for paths compared as Windows compares them.
std::wstring Folded(std::wstring text);

// The modules loaded in this process.
std::vector<HMODULE> LoadedModules();

}  // namespace live
