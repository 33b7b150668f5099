// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/live/LiveChildren.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "text/Utf8.h"

namespace live {

// The input pipe becomes the child's standard input, and the parent keeps its write end, so
// closing that end ends a child that reads until end of input. The started pipe becomes the
// child's standard output, and the parent blocks on it until the first byte arrives.
std::optional<CChild> CChild::Start(const std::string& program, const std::vector<std::string>& argv,
                                    std::optional<uid_t> uid)
{
    int input[2];
    int started[2];
    // With O_CLOEXEC no pipe end reaches the executed program except the copies that dup2 makes on
    // descriptors 0 and 1, because dup2 does not copy the close-on-exec flag. The read below can
    // only see end of file once every write end of started has closed.
    if (::pipe2(input, O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    if (::pipe2(started, O_CLOEXEC) != 0) {
        ::close(input[0]);
        ::close(input[1]);
        return std::nullopt;
    }
    // These pointers borrow the strings in argv, which outlive the fork and the execv; execv needs
    // the list to end with nullptr.
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(input[0], STDIN_FILENO);
        ::dup2(started[1], STDOUT_FILENO);
        // Supplementary groups are dropped, then the group, then the user; the group goes before
        // setuid because a process that has given up root may not change its group any more. A uid
        // without a passwd entry uses its own number as its gid, so 4242 runs with gid 4242. Exit
        // codes 126 and 127 both reach the parent only as end of file on started.
        if (uid) {
            const passwd* user = ::getpwuid(*uid);
            const gid_t gid = user != nullptr ? user->pw_gid : *uid;
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(*uid) != 0) {
                ::_exit(126);
            }
        }
        ::execv(program.c_str(), args.data());
        ::_exit(127);
    }
    ::close(input[0]);
    ::close(started[1]);
    // The first byte it writes; end of file means it failed before.
    char first = 0;
    // got is 0 when the child closed its output without writing, for example after _exit(126),
    // _exit(127) or a crash before the first output.
    ssize_t got;
    do {
        got = ::read(started[0], &first, 1);
    } while (got < 0 && errno == EINTR);
    ::close(started[0]);
    // This covers both a failed fork (-1), whose started pipe ends at once, and a child that never
    // wrote; such a child is reaped so it leaves no zombie.
    if (pid < 0 || got != 1) {
        ::close(input[1]);
        if (pid > 0) {
            ::waitpid(pid, nullptr, 0);
        }
        return std::nullopt;
    }
    // From here the CChild owns the pid and the write end of the child's input.
    return CChild(pid, input[1]);
}

// Both fields of other become -1, so its destructor neither signals, closes nor waits.
CChild::CChild(CChild&& other) noexcept : m_pid(other.m_pid), m_input(other.m_input)
{
    other.m_pid = -1;
    other.m_input = -1;
}

// SIGKILL comes first so that the wait in Stop cannot block on a child that ignores its closed
// input; after an earlier Stop, m_pid is -1 and no signal is sent.
CChild::~CChild()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
    }
    Stop();
}

// The input is closed before the wait, so a child that waits for end of input can end by itself.
// Without that close, waitpid would block for good.
void CChild::Stop()
{
    if (m_input >= 0) {
        ::close(m_input);
        m_input = -1;
    }
    if (m_pid > 0) {
        // Only EINTR repeats the wait; any other error ends the loop.
        while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
    }
}

// On any failure m_program stays empty, so Valid() is false. m_base is set as soon as mkdtemp
// succeeds, so the destructor removes whatever was made.
CDeepProgram::CDeepProgram()
{
    char base[] = "/tmp/kestrove-live-XXXXXX";
    if (::mkdtemp(base) == nullptr) {
        return;
    }
    m_base = base;
    std::error_code error;
    std::filesystem::path directory = m_base;
    // With three components of 100 letters the program path is 25 + 3 × 101 + 15 = 343 characters
    // long, well over 255.
    for (char letter : {'a', 'b', 'c'}) {
        directory /= std::string(100, letter);
    }
    std::filesystem::create_directories(directory, error);
    const std::string program = (directory / "kestrove-child").string();
    char shell[PATH_MAX];
    // The trailing error check also catches a failure that copy_file reports only through error.
    if (error || ::realpath("/bin/sh", shell) == nullptr ||
        !std::filesystem::copy_file(shell, program, error) || error) {
        return;
    }
    // Every user may run it (the tests also run children as another user).
    for (std::filesystem::path p = directory; p.string().size() >= m_base.size(); p = p.parent_path()) {
        ::chmod(p.c_str(), 0755);
    }
    ::chmod(program.c_str(), 0755);
    m_program = program;
}

// remove_all with an error_code does not throw, so a failed removal never throws from the
// destructor.
CDeepProgram::~CDeepProgram()
{
    if (!m_base.empty()) {
        std::error_code error;
        std::filesystem::remove_all(m_base, error);
    }
}

// sh -c makes "kestrove child" the script's $0 and the next two arguments $1 and $2. The script
// leaves them unused, so they only show in the argument list. "running" is the first output that
// Start waits for.
std::vector<std::string> WaitingShellArguments(const std::string& program)
{
    return {program, "-c", "echo running; read line", "kestrove child", "quoted arg with blanks", "\xc3\xa9t\xc3\xa9 \xe2\x82\xac"};
}

std::uint64_t NowAsFileTime()
{
    const auto since1970 = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    // The constant is the span from 1601 to 1970 in 100 ns ticks, and nanoseconds / 100 turns the
    // time since 1970 into the same ticks.
    return 116444736000000000ull + static_cast<std::uint64_t>(since1970.count()) / 100;
}

std::wstring Wide(const std::string& utf8)
{
    return sys::Utf8ToWide(utf8);
}

std::wstring Cut255(const std::wstring& text)
{
    // Text of 255 characters or fewer comes back whole.
    return text.substr(0, 255);
}

// No quoting is added: {"sh", "-c", "x y"} gives "sh -c x y".
std::string Joined(const std::vector<std::string>& argv)
{
    std::string joined;
    for (const std::string& arg : argv) {
        if (!joined.empty()) {
            joined += ' ';
        }
        joined += arg;
    }
    return joined;
}

std::string PasswdName(uid_t uid)
{
    const passwd* user = ::getpwuid(uid);
    // The result is empty both for a uid without an entry and for an entry without a name.
    return user != nullptr && user->pw_name != nullptr ? user->pw_name : "";
}

// The checks run in a forked child, so giving up root never changes the test process. Their
// failures travel back through the report pipe as text.
std::string RunAs(uid_t uid, const std::function<std::string()>& checks)
{
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        return "no pipe\n";
    }
    const pid_t checker = ::fork();
    if (checker < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return "no fork\n";
    }
    if (checker == 0) {
        ::close(report[0]);
        std::string failures;
        const passwd* user = ::getpwuid(uid);
        const gid_t gid = user != nullptr ? user->pw_gid : uid;
        // The group is switched before the user, as in CChild::Start. A failed switch is reported
        // rather than skipped.
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) {
            failures = "could not become uid " + std::to_string(uid) + "\n";
        } else {
            failures = checks();
        }
        // Keeps writing until all text is sent; a write that fails for any reason other than EINTR
        // abandons the rest.
        for (std::size_t done = 0; done < failures.size();) {
            const ssize_t put = ::write(report[1], failures.data() + done, failures.size() - done);
            if (put <= 0 && errno != EINTR) {
                break;
            }
            done += put > 0 ? static_cast<std::size_t>(put) : 0;
        }
        ::_exit(0);
    }
    ::close(report[1]);
    std::string failures;
    char buffer[512];
    // Reading to end of file before waitpid keeps a child with more text than the pipe holds from
    // blocking in write.
    for (;;) {
        const ssize_t got = ::read(report[0], buffer, sizeof(buffer));
        if (got > 0) {
            failures.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(report[0]);
    int status = 0;
    while (::waitpid(checker, &status, 0) < 0 && errno == EINTR) {
    }
    // A child that a signal ended, for example one whose checks crashed, adds this line, so the
    // result is never empty then.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        failures += "the checks as uid " + std::to_string(uid) + " did not end normally\n";
    }
    return failures;
}

std::map<std::uint32_t, PsProcess> Ps()
{
    std::map<std::uint32_t, PsProcess> processes;
    // The trailing = drops every column header, -ww keeps args whole, and user:64 widens the user
    // column.
    FILE* ps = ::popen("ps -ww -eo pid=,ppid=,euid=,user:64=,args= 2>/dev/null", "r");
    if (ps == nullptr) {
        return processes;
    }
    std::string output;
    char buffer[65536];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof(buffer), ps)) > 0;) {
        output.append(buffer, got);
    }
    ::pclose(ps);
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        unsigned long pid = 0;
        PsProcess process;
        // A line that does not parse is skipped; args is the rest of the line after its leading
        // blanks. emplace keeps the first entry for a repeated pid.
        if (!(fields >> pid >> process.parentProcessId >> process.uid >> process.user)) {
            continue;
        }
        std::getline(fields >> std::ws, process.args);
        processes.emplace(static_cast<std::uint32_t>(pid), std::move(process));
    }
    return processes;
}

}  // namespace live
