// SPDX-License-Identifier: GPL-2.0-or-later
// kestrove-cli's machine-readable output: JSON (one document per listing, JSON Lines
// when repeated, valid against the schema), Prometheus metrics, and --output, which
// replaces its file whole or not at all.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli/OutputFile.h"
#include "tests/app/CliRun.h"
#include "tests/machine/SchemaCheck.h"

namespace {

using Json = nlohmann::json;

// Splits on '\n' with getline: a final newline adds no empty element, blank lines in the middle
// stay as empty strings, and empty text gives an empty vector.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The metrics without the sample of the listing's time.
std::string WithoutTimestamp(const std::string& metrics)
{
    std::string out;
    for (const std::string& line : Lines(metrics)) {
        // The prefix includes the trailing space, so only the sample line is dropped; HELP and
        // TYPE lines begin with "#" and are kept. Every kept line gets "\n" back, so the result
        // always ends with a newline.
        if (!line.starts_with("kestrove_listing_timestamp_seconds ")) {
            out += line + "\n";
        }
    }
    return out;
}

// Each test gets its own temporary directory holding copies of the two report fixtures; they show
// up again in the directory listing at the end of the Prometheus test.
class MachineCli : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* file : {"processes.txt", "services.txt"}) {
            fs::copy_file(fs::path(KESTROVE_TEST_DATA) / "reports" / file, m_dir.Path() / file);
        }
    }
    TempDir m_dir;
};

TEST_F(MachineCli, JsonInEveryModeIsOneValidDocumentPerListing)
{
    std::vector<std::string> documents;
    for (const char* mode : {"simple", "processes", "services", "modules", "services-only"}) {
        SCOPED_TRACE(mode);
        // With --repeat 2 and --interval 0, each mode prints two listings at once, so two lines
        // are expected per mode and ten documents in all for the schema check.
        const CliRun run = RunCli(m_dir.Path(), {"--emulation", "--mode", mode, "--pid", "--format", "json",
                                                 "--repeat", "2", "--interval", "0"});
        EXPECT_EQ(run.status, 0) << run.err;
        const std::vector<std::string> lines = Lines(run.out);
        ASSERT_EQ(lines.size(), 2u) << "JSON Lines: one document per listing";
        for (const std::string& line : lines) {
            const Json document = Json::parse(line, nullptr, false);
            ASSERT_FALSE(document.is_discarded()) << line.substr(0, 300);
            EXPECT_EQ(document["options"]["mode"], mode);
            EXPECT_EQ(document["emulation"], true);
            EXPECT_EQ(document["program"]["version"], "1.1.3");
            EXPECT_FALSE(document["host"].get<std::string>().empty());
            documents.push_back(line);
        }
        // The count still goes to standard error, once per listing.
        EXPECT_EQ(Lines(run.err).size(), 2u) << run.err;
    }
    EXPECT_TRUE(MatchesListingSchema(documents));
}

TEST_F(MachineCli, SignatureFilesInForceAreNamed)
{
    const fs::path file = m_dir.Path() / "mine.tsv";
    std::ofstream(file) << "antivirus\tsshd\tMy SSH Guard\twhole\n";
    fs::create_directories(m_dir.Path() / "config");
    // Points the configuration directory at an empty folder, so the given file is expected to be
    // the only entry in signatureFiles.
    const CliRun run = RunCli(m_dir.Path(), {"--emulation", "--format=json", "--signatures", file.string()},
                              {"XDG_CONFIG_HOME=" + (m_dir.Path() / "config").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const Json document = Json::parse(run.out);
    EXPECT_EQ(document["options"]["signatureFiles"], Json::array({file.string()}));
    // The summary line named after the label in the file, with its colour; it is compared as a
    // whole JSON object, so key order does not matter.
    const Json mine = Json::parse(R"({"text": "antivirus process from My SSH Guard detected", "colour": "orange"})");
    const Json& lines = document["summary"]["lines"];
    EXPECT_NE(std::find(lines.begin(), lines.end(), mine), lines.end()) << lines.dump(1);
    EXPECT_TRUE(MatchesListingSchema({Lines(run.out)[0]}));
}

TEST_F(MachineCli, PrometheusGoesToStandardOutputOrReplacesTheOutputFile)
{
    const CliRun shown = RunCli(m_dir.Path(), {"--emulation", "--format", "prometheus"});
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_NE(shown.out.find("\nkestrove_recognised_processes{kind=\"antivirus\",label=\"Avira\","
                             "fragment=\"avguard.exe\",authenticity=\"unchecked\"} 1\n"),
              std::string::npos)
        << shown.out;
    EXPECT_NE(shown.out.find("# TYPE kestrove_firewall_error gauge\n"), std::string::npos);

    // A reader that opened the old file keeps reading the old file whole: the new
    // one is another file renamed over it, not the old one rewritten.
    const fs::path target = m_dir.Path() / "kestrove.prom";
    std::ofstream(target) << "old metrics\n";
    // The old file is opened before the run and its inode recorded, so the test can later show
    // that the descriptor still reads the old contents.
    const int reader = open(target.c_str(), O_RDONLY);
    ASSERT_GE(reader, 0);
    struct stat before {};
    fstat(reader, &before);

    const CliRun written = RunCli(m_dir.Path(), {"--emulation", "--format", "prometheus", "--output", target.string()});
    EXPECT_EQ(written.status, 0) << written.err;
    EXPECT_TRUE(written.out.empty()) << "with --output nothing goes to standard output";
    // The timestamp sample differs between the two runs, so it is removed from both before they
    // are compared.
    EXPECT_EQ(WithoutTimestamp(ReadFile(target)), WithoutTimestamp(shown.out))
        << "the same metrics as on standard output, the time apart";
    EXPECT_NE(ReadFile(target).find("kestrove_processes_listed 7\n"), std::string::npos);

    char old[64] = {};
    // Reads through the old descriptor from offset 0: 12 is the length of "old metrics\n", and the
    // last byte of the buffer stays zero so the string comparison has a terminator.
    EXPECT_EQ(pread(reader, old, sizeof(old) - 1, 0), 12);
    EXPECT_STREQ(old, "old metrics\n");
    close(reader);
    struct stat after {};
    ASSERT_EQ(stat(target.c_str(), &after), 0);
    // A different inode shows the path now names a new file, not the old one overwritten in place.
    EXPECT_NE(after.st_ino, before.st_ino);

    // Nothing is left beside it: only the fixtures, the caught output and the file.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_dir.Path())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    // stdout.bin and stderr.bin come from RunCli's captured streams; any temporary file left
    // beside the target would show up as an extra name here.
    EXPECT_EQ(names, (std::vector<std::string>{"kestrove.prom", "processes.txt", "services.txt", "stderr.bin",
                                                "stdout.bin"}));
}

// promtool, from Debian's prometheus, checks an exposition as Prometheus reads it:
// its exit status and what it printed.
std::pair<int, std::string> PromtoolCheck(const fs::path& file)
{
    // promtool reads the exposition on standard input, and its complaints are merged into what the
    // pipe returns.
    const std::string command = "promtool check metrics < '" + file.string() + "' 2>&1";
    std::string printed;
    int status = -1;
    // status stays -1 if popen fails or promtool ends by a signal.
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        for (std::size_t got = 0; (got = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;) {
            printed.append(buffer, got);
        }
        const int end = pclose(pipe);
        status = WIFEXITED(end) ? WEXITSTATUS(end) : -1;
    }
    return {status, printed};
}

// Repeated, the metrics replace the file at each listing: promtool finds one valid
// exposition in it, where two on standard output would repeat every HELP line.
TEST_F(MachineCli, RepeatedMetricsAreOneValidExpositionInTheOutputFile)
{
    const fs::path target = m_dir.Path() / "kestrove.prom";
    const CliRun run = RunCli(m_dir.Path(), {"--emulation", "--mode", "processes", "--format", "prometheus", "--repeat",
                                             "2", "--interval", "0", "--output", target.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto [status, printed] = PromtoolCheck(target);
    // 127 is the shell's code for a command it cannot find; that is reported separately from an
    // invalid exposition.
    ASSERT_NE(status, 127) << "promtool is missing: scripts/deps.sh installs Debian's prometheus";
    EXPECT_EQ(status, 0) << printed;
    EXPECT_EQ(printed, "");

    const CliRun shown =
        RunCli(m_dir.Path(), {"--emulation", "--format", "prometheus", "--repeat", "2", "--interval", "0"});
    // Repeated metrics without --output are expected to be refused with status 2, and promtool
    // then still accepts the captured standard output.
    EXPECT_EQ(shown.status, 2);
    const auto [shownStatus, shownPrinted] = PromtoolCheck(m_dir.Path() / "stdout.bin");
    EXPECT_EQ(shownStatus, 0) << "nothing, rather than an invalid exposition: " << shownPrinted;
}

TEST_F(MachineCli, AnOutputFileThatCannotBeWrittenFailsAndKeepsWhatWasThere)
{
    const fs::path missing = m_dir.Path() / "no-such-dir" / "kestrove.prom";
    const CliRun run = RunCli(m_dir.Path(), {"--emulation", "--format", "prometheus", "--output", missing.string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("kestrove-cli: cannot write"), std::string::npos) << run.err;
    // The missing parent directory is expected to stay missing: the write fails without creating
    // it.
    EXPECT_FALSE(fs::exists(missing.parent_path()));
}

TEST(WriteOutputFile, FailureLeavesTheTargetAndNoTemporaryFile)
{
    TempDir dir;
    // The target is a directory with something in it: refused, as it was.
    const fs::path target = dir.Path() / "busy";
    fs::create_directories(target / "inside");
    std::string error;
    // WriteOutputFile returns false and fills error; a directory target keeps its contents.
    EXPECT_FALSE(WriteOutputFile(target, "new\n", error));
    EXPECT_EQ(error, "cannot write '" + target.string() + "': Is a directory");
    EXPECT_TRUE(fs::is_directory(target / "inside"));
    // A count of one, the directory itself, shows no temporary file was left after the failure.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);

    const fs::path file = dir.Path() / "report.json";
    ASSERT_TRUE(WriteOutputFile(file, "first\n", error)) << error;
    ASSERT_TRUE(WriteOutputFile(file, "second\n", error)) << error;
    EXPECT_EQ(ReadFile(file), "second\n");
    // Two entries, the directory and report.json, show that a successful replace also leaves
    // nothing beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 2);
    // Appending an empty name gives the directory path with a trailing separator, which names no
    // file.
    EXPECT_FALSE(WriteOutputFile(dir.Path() / "", "x", error)) << "a directory path names no file";
}

TEST(Cli, HelpNamesTheMachineFormatsAndTheOutputFile)
{
    TempDir dir;
    const CliRun help = RunCli(dir.Path(), {"--help"});
    EXPECT_EQ(help.status, 0);
    // Each word must appear somewhere in the help text printed to standard output.
    for (const char* word : {"json", "JSON Lines", "prometheus", "--output FILE", "textfile collector"}) {
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
    }
}

}  // namespace
