// SPDX-License-Identifier: GPL-2.0-or-later
// kestrove-cli --compare on the live Linux machine, and every comparison document
// valid against its schema (python3-jsonschema, as the listings are checked).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/CliRun.h"
#include "tests/app/linux/SleepingChild.h"

namespace {

using Child = live::CSleepingChild;

// Runs the schema check on the documents of a file (one per line): its status and
// messages.
int CheckComparisons(const fs::path& file, std::string& output)
{
    // Quotes each path in single quotes for the shell and sends the checker's standard error into
    // the pipe with 2>&1, so its messages reach output together with what it prints.
    const std::string command = std::string("python3 '") + KESTROVE_SCHEMA_CHECK + "' '" +
                                KESTROVE_COMPARISON_SCHEMA + "' '" + file.string() + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return -1;
    }
    char buffer[4096];
    // Reads until fread returns 0 and appends each chunk, so output keeps whatever it already
    // held.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;) {
        output.append(buffer, n);
    }
    // pclose gives a wait status: a normal exit yields its exit code, while a kill by a signal
    // yields -1, the same value as a failed popen.
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A copy of /bin/sleep named avguard.exe is reported as Avira antivirus; the listing saved while
// it runs is compared twice, once with the child alive and once after it ended.
TEST(CompareLive, AnAntivirusThatEndedIsGoneFromTheListingMadeNow)
{
    TempDir dir;
    const fs::path executable = dir.Path() / "avguard.exe";
    fs::copy_file("/bin/sleep", executable);
    Child child(executable);
    const CliRun saved = RunCli(dir.Path(), {"--mode", "processes", "--format", "json", "--output", "before.json"});
    ASSERT_EQ(saved.status, 0) << saved.err;
    ASSERT_NE(ReadFile(dir.Path() / "before.json").find(executable.string()), std::string::npos);

    const CliRun running = RunCli(dir.Path(), {"--compare", "before.json", "--format", "plain"});
    // Either status is accepted because other processes on the machine may start or end between
    // the two runs.
    EXPECT_TRUE(running.status == 0 || running.status == 1) << running.err;
    EXPECT_NE(running.out.find("\nUnchanged: Avira (antivirus)\n"), std::string::npos) << running.out;

    child.End();
    const CliRun ended = RunCli(dir.Path(), {"--compare", "before.json", "--format", "plain"});
    // Status 1 is expected once the saved child is gone, since the comparison then has a
    // difference to report.
    EXPECT_EQ(ended.status, 1);
    // The antivirus entry is expected to be followed by its process, marked with "-- ", and the
    // process is also expected as its own Gone line.
    EXPECT_NE(ended.out.find("\nGone: Avira (antivirus)\n-- process " + executable.string() + "\n"),
              std::string::npos)
        << ended.out;
    EXPECT_NE(ended.out.find("\nGone: process " + executable.string() + "\n"), std::string::npos) << ended.out;
}

TEST(CompareLive, EveryComparisonDocumentIsValidAgainstTheSchema)
{
    TempDir dir;
    for (const char* file : {"simple-before.json", "simple-after.json", "modules-before.json", "modules-after.json"}) {
        fs::copy_file(fs::path(KESTROVE_TEST_DATA) / "compare" / file, dir.Path() / file);
    }
    const CliRun saved = RunCli(dir.Path(), {"--mode", "services", "--format", "json", "--output", "now.json"});
    ASSERT_EQ(saved.status, 0) << saved.err;
    // Covers both orders, different modes, a file compared with itself, and a single file, which
    // is compared with the live machine.
    const std::vector<std::vector<std::string>> comparisons = {
        {"simple-before.json", "simple-after.json"}, {"simple-after.json", "simple-before.json"},
        {"modules-before.json", "modules-after.json"}, {"simple-before.json", "modules-after.json"},
        {"simple-before.json", "simple-before.json"}, {"now.json"},
    };
    std::string documents;
    // Each argument list is taken by value, so the inserts leave the table unchanged.
    for (std::vector<std::string> args : comparisons) {
        args.insert(args.begin(), "--compare");
        args.insert(args.end(), {"--format", "json"});
        const CliRun run = RunCli(dir.Path(), args);
        ASSERT_TRUE(run.status == 0 || run.status == 1) << run.err;
        documents += run.out;
    }
    std::ofstream(dir.Path() / "comparisons.jsonl", std::ios::binary) << documents;
    std::string output;
    EXPECT_EQ(CheckComparisons(dir.Path() / "comparisons.jsonl", output), 0) << output;

    // The check can fail: a listing is no comparison.
    std::string refused;
    // A plain listing is not a comparison, so the checker is expected to exit 1 for it.
    EXPECT_EQ(CheckComparisons(dir.Path() / "now.json", refused), 1) << refused;
}

}  // namespace
