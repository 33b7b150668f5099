// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/app/CliRun.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace {

// The run with its standard output to outPath, made afresh when make, opened as it is
// (for writing, or reading only) otherwise, or closed when outPath is empty.
CliRun Run(const fs::path& dir, const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
           const fs::path& outPath, bool make, bool readOnly = false)
{
    // Standard error always goes to a new stderr.bin in dir, whatever outPath is, and is read back
    // after the child ends.
    const fs::path errPath = dir / "stderr.bin";
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(dir.c_str()) != 0) {
            _exit(126);
        }
        // Only make adds O_CREAT and O_TRUNC; otherwise the file must already exist (a device such
        // as /dev/full, say), or open fails and the child exits with 126.
        const int flags = make ? O_WRONLY | O_CREAT | O_TRUNC : readOnly ? O_RDONLY : O_WRONLY;
        const int out = outPath.empty() ? -1 : open(outPath.c_str(), flags, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // out is -1 by design when outPath is empty, so a failed open counts as an error only for
        // a named path.
        if ((out < 0) != outPath.empty() || err < 0 || dup2(err, 2) < 0) {
            _exit(126);
        }
        // With an empty outPath, descriptor 1 is closed, so the program starts with no standard
        // output at all.
        if (outPath.empty() ? close(1) != 0 : dup2(out, 1) < 0) {
            _exit(126);
        }
        for (const std::string& assignment : extraEnv) {
            // putenv keeps the pointer rather than a copy, so each string in extraEnv must last
            // until execv.
            putenv(const_cast<char*>(assignment.c_str()));
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(KESTROVE_CLI));
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        execv(KESTROVE_CLI, argv.data());
        // 127 marks a failed execv, apart from 126 for a failed setup.
        _exit(127);
    }
    CliRun run;
    int status = 0;
    // run.status keeps its initial value when waitpid fails or the child ended by a signal.
    if (waitpid(child, &status, 0) == child && WIFEXITED(status)) {
        run.status = WEXITSTATUS(status);
    }
    // Only a file this run made is read back; a caller's file, such as a device, is never read.
    if (make) {
        run.out = ReadFile(outPath);
    }
    run.err = ReadFile(errPath);
    return run;
}

}  // namespace

CliRun RunCli(const fs::path& dir, const std::vector<std::string>& args, const std::vector<std::string>& extraEnv)
{
    return Run(dir, args, extraEnv, dir / "stdout.bin", true);
}

CliRun RunCliWritingTo(const fs::path& dir, const std::vector<std::string>& args, const fs::path& standardOutput,
                       bool readOnly)
{
    return Run(dir, args, {}, standardOutput, false, readOnly);
}

unsigned long ThisProcessId()
{
    return static_cast<unsigned long>(getpid());
}

UserConfiguration UserConfigurationIn(const fs::path& folder)
{
    // The environment assignment to pass as extraEnv, paired with a path under that folder.
    return {"XDG_CONFIG_HOME=" + folder.string(), folder / "kestrove" / "signatures.tsv"};
}

// nftables, or the legacy iptables table where the check fell back to it.
std::vector<FirewallLine> ThisSystemsFirewallLines()
{
    return {{"Firewall (nftables) is on", FirewallState::On},
            {"Firewall (nftables) is off", FirewallState::Off},
            {"error checking firewall (nftables)", FirewallState::Error},
            {"Firewall (iptables-legacy) is on", FirewallState::On},
            {"error checking firewall (iptables-legacy)", FirewallState::Error}};
}
