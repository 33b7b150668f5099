// SPDX-License-Identifier: GPL-2.0-or-later
// A child process running a program (a copy of sleep, named as the test needs) until
// the test ends it, for the command line's tests on the live machine.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

namespace live {

class CSleepingChild {
public:
    // Starts executable with the argument 3600 and returns once the child runs it, not
    // the test's own image.
    explicit CSleepingChild(const std::filesystem::path& executable)
    {
        m_pid = fork();
        if (m_pid == 0) {
            execl(executable.c_str(), executable.c_str(), "3600", static_cast<char*>(nullptr));
            _exit(127);
        }
        const std::filesystem::path exe = "/proc/" + std::to_string(m_pid) + "/exe";
        for (int i = 0; i < 200; ++i) {
            std::error_code error;
            if (std::filesystem::read_symlink(exe, error) == executable) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~CSleepingChild() { End(); }
    CSleepingChild(const CSleepingChild&) = delete;
    CSleepingChild& operator=(const CSleepingChild&) = delete;

    pid_t Pid() const { return m_pid; }

    // Kills the child and waits for it, so that its id names no process any more.
    void End()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }

private:
    pid_t m_pid = -1;
};

}  // namespace live
