// SPDX-License-Identifier: GPL-2.0-or-later
// kestrove-cli on the live Linux machine: every mode finds this test's own child.
#include <gtest/gtest.h>

#include <pwd.h>
#include <signal.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "tests/app/CliRun.h"
#include "tests/app/linux/SleepingChild.h"

namespace fs = std::filesystem;

namespace {

using Child = live::CSleepingChild;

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

// Linux's one back end is procfs; the Windows back ends are refused with one line that
// says whose they are, and nothing is listed.
TEST(CliLive, TheBackEndsAreLinuxsOwn)
{
    TempDir dir;
    struct Case {
        const char* backEnd;
        int status;
        const char* error;
    };
    const Case cases[] = {
        {"procfs", 0, ""},
        {"psapi", 2, "kestrove-cli: --backend psapi: psapi and toolhelp are Windows back ends; this system lists with procfs\n"},
        {"toolhelp", 2,
         "kestrove-cli: --backend toolhelp: psapi and toolhelp are Windows back ends; this system lists with procfs\n"},
        {"proc", 2, "kestrove-cli: bad value 'proc' for option '--backend' (see --help)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.backEnd);
        const CliRun run = RunCli(dir.Path(), {"--backend", c.backEnd, "--mode", "processes", "--pid", "--format", "plain"});
        EXPECT_EQ(run.status, c.status);
        if (c.status == 0) {
            EXPECT_NE(run.out.find(std::to_string(getpid())), std::string::npos);
        } else {
            EXPECT_EQ(run.err, c.error);
            EXPECT_EQ(run.out, "");
        }
    }
}

// The distribution as os-release names it: PRETTY_NAME, its quotes taken off.
std::string PrettyName()
{
    for (const char* file : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream in(file);
        std::string line;
        while (std::getline(in, line)) {
            if (line.starts_with("PRETTY_NAME=")) {
                std::string value = line.substr(12);
                if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'')) {
                    value = value.substr(1, value.size() - 2);
                }
                return value;
            }
        }
        if (in.is_open() || std::filesystem::exists(file)) {
            break;
        }
    }
    return {};
}

// The JSON document names the back end, the system and the account as Linux does:
// procfs, the kernel's name and release and the distribution, and the passwd name.
TEST(CliLive, JsonNamesTheSystemAndTheAccountAsLinuxDoes)
{
    TempDir dir;
    const CliRun run = RunCli(dir.Path(), {"--mode", "processes", "--format", "json"});
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json document = nlohmann::json::parse(run.out, nullptr, false);
    ASSERT_FALSE(document.is_discarded()) << run.out.substr(0, 500);
    utsname machine{};
    ASSERT_EQ(uname(&machine), 0);
    const passwd* account = getpwuid(geteuid());
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(document["backEnd"], "procfs");
    EXPECT_EQ(document["user"], account->pw_name);
    EXPECT_EQ(document["system"]["name"], machine.sysname);
    EXPECT_EQ(document["system"]["kernel"], machine.release);
    const std::string distribution = PrettyName();
    if (!distribution.empty()) {
        EXPECT_EQ(document["system"]["distribution"], distribution);
    }
    EXPECT_FALSE(document["system"].contains("platformId"));
    EXPECT_FALSE(document["system"].contains("major"));
}

}  // namespace
