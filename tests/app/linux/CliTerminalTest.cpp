// SPDX-License-Identifier: GPL-2.0-or-later
// kestrove-cli on a terminal: colours by default, none on a terminal that says it
// cannot show them (TERM=dumb).
#include <gtest/gtest.h>

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/app/CliRun.h"

namespace {

struct TerminalRun {
    int status = -1;
    std::string screen;  // what the terminal got, the count line included
};

// Runs the program in dir on a new pseudo-terminal with TERM set to term.
TerminalRun RunOnTerminal(const fs::path& dir, const std::vector<std::string>& args, const std::string& term)
{
    int terminal = -1;
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child == 0) {
        if (chdir(dir.c_str()) != 0) {
            _exit(126);
        }
        setenv("TERM", term.c_str(), 1);
        unsetenv("NO_COLOR");
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(KESTROVE_CLI));
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        execv(KESTROVE_CLI, argv.data());
        _exit(127);
    }
    TerminalRun run;
    if (child < 0) {
        return run;
    }
    char buffer[4096];
    // Reading ends with an error once the program closed its side.
    for (ssize_t got = 0; (got = read(terminal, buffer, sizeof(buffer))) > 0;) {
        run.screen.append(buffer, static_cast<std::size_t>(got));
    }
    close(terminal);
    int status = 0;
    if (waitpid(child, &status, 0) == child && WIFEXITED(status)) {
        run.status = WEXITSTATUS(status);
    }
    return run;
}

TEST(CliTerminal, ADumbTerminalGetsNoColourCodes)
{
    TempDir dir;
    for (const char* file : {"processes.txt", "services.txt"}) {
        fs::copy_file(fs::path(KESTROVE_TEST_DATA) / "reports" / file, dir.Path() / file);
    }
    const struct {
        const char* term;
        std::vector<std::string> args;
        bool colours;
    } cases[] = {
        {"xterm-256color", {"--emulation", "--mode", "services-only"}, true},
        {"dumb", {"--emulation", "--mode", "services-only"}, false},
        {"dumb", {"--emulation", "--mode", "services-only", "--format", "ansi"}, false},
    };
    for (const auto& c : cases) {
        const TerminalRun run = RunOnTerminal(dir.Path(), c.args, c.term);
        EXPECT_EQ(run.status, 0) << c.term;
        EXPECT_NE(run.screen.find("avgio: Avira"), std::string::npos) << run.screen;
        EXPECT_EQ(run.screen.find('\x1b') != std::string::npos, c.colours) << c.term << " " << c.args.back();
    }
}

}  // namespace
