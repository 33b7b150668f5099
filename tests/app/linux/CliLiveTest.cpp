// SPDX-License-Identifier: GPL-2.0-or-later
// kestrove-cli on the live Linux machine: every mode finds this test's own child.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/app/CliRun.h"

namespace fs = std::filesystem;

namespace {

// A child that runs under a name of a known antivirus process until the test ends it.
class Child {
public:
    explicit Child(const fs::path& executable)
    {
        m_pid = fork();
        if (m_pid == 0) {
            execl(executable.c_str(), executable.c_str(), "3600", static_cast<char*>(nullptr));
            _exit(127);
        }
        // Wait until the child runs the copied program, not the test's image.
        const fs::path exe = "/proc/" + std::to_string(m_pid) + "/exe";
        for (int i = 0; i < 200; ++i) {
            std::error_code error;
            if (fs::read_symlink(exe, error) == executable) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~Child()
    {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    pid_t Pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
};

TEST(CliLive, EveryModeListsThisMachine)
{
    TempDir dir;
    const fs::path executable = dir.Path() / "avguard.exe";
    fs::copy_file("/bin/sleep", executable);
    Child child(executable);
    const std::string pid = std::to_string(child.Pid());

    struct Case {
        const char* mode;
        std::string expected;
    };
    const Case cases[] = {
        {"simple", "antivirus process from Avira detected\n"},
        {"processes", pid + " " + executable.string()},
        {"services", pid + " " + executable.string()},
        {"modules", "-- " + executable.string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const CliRun run = RunCli(dir.Path(), {"--mode", c.mode, "--pid", "--format", "plain"});
        EXPECT_EQ(run.status, 0);
        EXPECT_NE(run.out.find(c.expected), std::string::npos) << run.out.substr(0, 2000);
    }

    // The services and drivers of this machine: loaded kernel modules at least, where
    // the kernel has any; the listing must run either way.
    const CliRun services = RunCli(dir.Path(), {"--mode", "services-only", "--format", "plain"});
    EXPECT_EQ(services.status, 0);
    EXPECT_NE(services.err.find("Number of processes: n.a."), std::string::npos);
    EXPECT_EQ(services.out.find(executable.string()), std::string::npos);
}

}  // namespace
