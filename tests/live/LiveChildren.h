// SPDX-License-Identifier: GPL-2.0-or-later
// Child processes with known arguments for the tests on the live machine, ps's view of
// the processes, and checks run as another user.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>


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

// Failures collected as text, for checks that run where gtest cannot report them (a
// child process that has become another user).
class CFailures {
public:
    template <typename A, typename B>
    void Equal(const A& actual, const B& expected, const std::string& what)
    {
        if (!(actual == expected)) {
            Add(what + ": not as expected");
        }
    }
    void True(bool condition, const std::string& what)
    {
        if (!condition) {
            Add(what);
        }
    }
    // The first failures in full, then how many more: a fault that hits every process
    // stays readable.
    std::string Text() const
    {
        return m_count <= kShown ? m_text.str() : m_text.str() + "... and " + std::to_string(m_count - kShown) + " more\n";
    }

private:
    void Add(const std::string& failure)
    {
        if (++m_count <= kShown) {
            m_text << failure << "\n";
        }
    }

    static constexpr std::size_t kShown = 30;
    std::ostringstream m_text;
    std::size_t m_count = 0;
};

// Runs checks in a child process that has become user uid (its group, no others) and
// returns the failures they reported; the parent, root, waits for it.
std::string RunAs(uid_t uid, const std::function<std::string()>& checks);

// A process as `ps -eo pid,ppid,user,args` shows it (the user column wide enough for
// every name, the arguments not cut).
struct PsProcess {
    std::uint32_t parentProcessId = 0;
    std::uint32_t uid = 0;
    std::string user;  // the uid's digits where ps knows no name
    std::string args;

    bool operator==(const PsProcess&) const = default;
};
std::map<std::uint32_t, PsProcess> Ps();

}  // namespace live
