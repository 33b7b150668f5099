// SPDX-License-Identifier: GPL-2.0-or-later
// kestrove-cli --compare: the comparison in every format, its exit status as diff's,
// the files it refuses, a plain-text report set against a JSON listing, and a saved
// listing set against the one made now.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli/CliOptions.h"
#include "tests/app/CliRun.h"

namespace {

using Json = nlohmann::json;

// Each fixture is read from under KESTROVE_TEST_DATA and never written there; a test copies what
// it changes into its own TempDir first.
const fs::path kData = fs::path(KESTROVE_TEST_DATA);

// Each test gets a fresh directory holding both before/after pairs, and the program runs with it
// as its working directory, so the bare file names in the arguments below name these copies.
class CompareCli : public ::testing::Test {
protected:
    void SetUp() override
    {
        // copy_file without options fails when the target exists, which the freshly made directory
        // rules out.
        for (const char* file : {"simple-before.json", "simple-after.json", "modules-before.json", "modules-after.json"}) {
            fs::copy_file(kData / "compare" / file, m_dir.Path() / file);
        }
    }
    CliRun Run(const std::vector<std::string>& args) const { return RunCli(m_dir.Path(), args); }
    void Write(const std::string& name, const std::string& text) const
    {
        // Binary mode writes the bytes as given on every system, with no LF to CRLF translation.
        // The temporary stream is flushed and closed at the end of the statement, before any later
        // run reads the file.
        std::ofstream(m_dir.Path() / name, std::ios::binary) << text;
    }

    TempDir m_dir;
};

// The exit status follows diff: 0 for no change, 1 for a change, 2 for trouble. The simple pair
// differs, so every format must give 1.
TEST_F(CompareCli, EveryFormatWritesTheComparisonAsTheGoldenFileHasIt)
{
    for (const std::string format : {"plain", "ansi", "bbcode", "html", "tikiwiki", "json"}) {
        SCOPED_TRACE(format);
        const std::string golden = ReadFile(kData / "cli" / "compare" / ("simple." + format));
        // ReadFile gives an empty string for a missing file, so without this check a missing
        // golden file would compare against empty output. ASSERT inside the loop ends the whole
        // test.
        ASSERT_FALSE(golden.empty());
        const CliRun run = Run({"--compare", "simple-before.json", "simple-after.json", "--format", format});
        EXPECT_EQ(run.status, 1) << "something changed";
        EXPECT_EQ(run.out, golden);
        // A comparison writes no count line or warning to standard error, unlike a listing.
        EXPECT_EQ(run.err, "");
    }
}

TEST_F(CompareCli, NothingChangedExitsWithZero)
{
    // The same machine listed again: other ids, another time, another run of the
    // program itself.
    Json again = Json::parse(ReadFile(m_dir.Path() / "modules-before.json"));
    // Only the time and every process id change, each id by 1000. A status of 0 then shows that
    // neither is compared.
    again["time"] = "2026-03-09T12:00:00.000Z";
    for (Json& process : again["processes"]) {
        process["id"] = process["id"].get<int>() + 1000;
    }
    Write("again.json", again.dump());
    const CliRun run = Run({"--compare", "modules-before.json", "again.json", "--format", "plain"});
    EXPECT_EQ(run.status, 0) << run.out;
    // The whole line sequence is matched: the verdict line, then each product found in both
    // listings.
    EXPECT_NE(run.out.find("\nNo security-relevant change\nUnchanged: Avira (antivirus)\n"), std::string::npos)
        << run.out;
}

// A saved listing is outside input: a process named with mark-up must not write into
// the forum post the comparison is pasted into.
TEST_F(CompareCli, MarkupInAListingsNamesIsShownNotObeyed)
{
    Json after = Json::parse(ReadFile(m_dir.Path() / "simple-after.json"));
    // The fourth process gets a name with a BBCode link tag opening inside the path.
    after["processes"][3]["name"] = "C:\\Program Files\\Malwarebytes\\[url=http://x.test]MBAMService.exe";
    Write("marked.json", after.dump());

    const CliRun bbcode = Run({"--compare", "simple-before.json", "marked.json", "--format", "bbcode"});
    EXPECT_EQ(bbcode.status, 1);
    // No "[url=" may remain, yet the text after the bracket must: the tag is broken up where it
    // opens and the name is still shown in full.
    EXPECT_EQ(bbcode.out.find("[url="), std::string::npos) << bbcode.out;
    EXPECT_NE(bbcode.out.find("url=http://x.test]MBAMService.exe"), std::string::npos) << bbcode.out;

    const CliRun tiki = Run({"--compare", "simple-before.json", "marked.json", "--format", "tikiwiki"});
    // TikiWiki shows the whole name literally inside one ~np~ … ~/np~ pair.
    EXPECT_NE(tiki.out.find("~np~C:\\Program Files\\Malwarebytes\\[url=http://x.test]MBAMService.exe~/np~"),
              std::string::npos)
        << tiki.out;
}

TEST_F(CompareCli, AFileItCannotReadExitsWithTwoNamingTheFile)
{
    Write("damaged.json", ReadFile(m_dir.Path() / "simple-before.json").substr(0, 100));
    Json future = Json::parse(ReadFile(m_dir.Path() / "simple-before.json"));
    // A version one above 3, the highest this program reads.
    future["format"]["version"] = 4;
    Write("future.json", future.dump());
    // A directory with a listing's name, which opens as a path but is no file.
    fs::create_directories(m_dir.Path() / "folder.json");
    struct Case {
        const char* file;
        std::string message;
    };
    const Case cases[] = {
        {"missing.json", "no such file"},
        {"damaged.json", "not JSON: parse error at line 1, column 101: "},
        {"future.json", "format version 4 is newer than this program reads (this program reads 1 to 3)"},
        {"folder.json", "is a directory, not a listing"},
    };
    for (const Case& c : cases) {
        // Each bad file is tried as BEFORE and as AFTER: 4 files times 2 positions, 8 runs.
        for (const bool before : {true, false}) {
            SCOPED_TRACE(std::string(c.file) + (before ? " as BEFORE" : " as AFTER"));
            const std::vector<std::string> args =
                before ? std::vector<std::string>{"--compare", c.file, "simple-after.json"}
                       : std::vector<std::string>{"--compare", "simple-before.json", c.file};
            const CliRun run = Run(args);
            EXPECT_EQ(run.status, 2);
            EXPECT_EQ(run.out, "");
            // One line that names the file and begins with what is wrong (the JSON
            // parser's own words follow where it stopped).
            EXPECT_TRUE(run.err.starts_with("kestrove-cli: " + std::string(c.file) + ": " + c.message)) << run.err;
            // The only newline is the last character: the message is a single line.
            EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        }
    }
}

TEST_F(CompareCli, TheOutputFileTakesTheComparisonAndAFailureIsTrouble)
{
    const CliRun run = Run({"--compare", "simple-before.json", "simple-after.json", "--output", "changes.txt"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    // With no --format the file gets the plain golden bytes, and standard output stays empty while
    // the status is still 1.
    EXPECT_EQ(ReadFile(m_dir.Path() / "changes.txt"), ReadFile(kData / "cli" / "compare" / "simple.plain"))
        << "a file gets no colours unless asked";

    // The parent folder does not exist and is not created, so opening the output fails.
    const fs::path missing = m_dir.Path() / "no-such-dir" / "changes.json";
    const CliRun failed =
        Run({"--compare", "simple-before.json", "simple-after.json", "--format", "json", "--output", missing.string()});
    EXPECT_EQ(failed.status, 2) << "1 would say that something changed";
    EXPECT_NE(failed.err.find("kestrove-cli: cannot write"), std::string::npos) << failed.err;
}

// A saved plain-text report, as the program writes it with its decorations (ids,
// parent ids, recognition notes), set against a JSON listing of the same processes.
class CompareReplayedCli : public CompareCli {
protected:
    void SetUp() override
    {
        // The base fixture's listings are copied first, then the report files that --emulation
        // replays.
        CompareCli::SetUp();
        for (const char* file : {"processes.txt", "services.txt"}) {
            fs::copy_file(kData / "reports" / "today-windows" / file, m_dir.Path() / file);
        }
    }

    // Writes what a listing of the replayed files printed to a file.
    void Save(const std::vector<std::string>& args, const std::string& name)
    {
        // --emulation goes first, so the listing is read from processes.txt and services.txt in
        // the test directory. ASSERT stops the test before a failed listing is written out as a
        // file to compare.
        std::vector<std::string> all = {"--emulation"};
        all.insert(all.end(), args.begin(), args.end());
        const CliRun run = Run(all);
        ASSERT_EQ(run.status, 0) << run.err;
        Write(name, run.out);
    }

    void LeaveOutProcessLine(const std::string& containing)
    {
        std::istringstream in(ReadFile(m_dir.Path() / "processes.txt"));
        std::string kept;
        // getline drops only the '\n'. A CRLF line keeps its '\r' and gets '\n' back, so the kept
        // lines end as they did.
        for (std::string line; std::getline(in, line);) {
            if (line.find(containing) == std::string::npos) {
                kept += line + "\n";
            }
        }
        // Overwriting processes.txt changes what every later emulated listing sees.
        Write("processes.txt", kept);
    }
};

TEST_F(CompareReplayedCli, APlainTextReportReadsAsTheProcessesItNames)
{
    // Ids in front and parent ids behind are no part of a name.
    Save({"--mode", "services", "--pid", "--parent-pid", "--format", "plain"}, "before.txt");
    Save({"--mode", "services", "--format", "json"}, "after.json");
    const CliRun same = Run({"--compare", "before.txt", "after.json", "--format", "plain"});
    // A status of 0 means the id columns in before.txt were stripped and its names matched the
    // JSON's.
    EXPECT_EQ(same.status, 0) << same.out;
    EXPECT_NE(same.out.find("Before: before.txt (plain-text report)\n"), std::string::npos) << same.out;
    EXPECT_NE(same.out.find("\nUnchanged: ESET (antivirus)\n"), std::string::npos) << same.out;

    // Nor are the recognition notes written where there is no version text. Such a
    // report lacks the companies, which the JSON has: only the processes must agree.
    Save({"--mode", "services", "--no-version-info", "--format", "plain"}, "notes.txt");
    // Without any " -> " note in the report, the checks that follow would prove nothing about
    // notes.
    ASSERT_NE(ReadFile(m_dir.Path() / "notes.txt").find(" -> "), std::string::npos);
    const CliRun notes = Run({"--compare", "notes.txt", "after.json", "--format", "plain"});
    EXPECT_EQ(notes.out.find("Gone: process"), std::string::npos) << notes.out;
    EXPECT_EQ(notes.out.find("New: process"), std::string::npos) << notes.out;
    EXPECT_NE(notes.out.find("\nUnchanged: Malwarebytes (antispyware)\n"), std::string::npos) << notes.out;

    LeaveOutProcessLine("ekrn.exe");
    // after.json is saved again from the shortened processes.txt, so only that one process is
    // missing from it.
    Save({"--mode", "services", "--format", "json"}, "after.json");
    const CliRun changed = Run({"--compare", "before.txt", "after.json", "--format", "plain"});
    EXPECT_EQ(changed.status, 1);
    // The missing process shows twice: under the product it belonged to, and on its own in the
    // process list.
    EXPECT_NE(changed.out.find("\nGone: ESET (antivirus)\n-- process C:\\Program Files\\ESET\\ESET Security\\ekrn.exe\n"),
              std::string::npos)
        << changed.out;
    EXPECT_NE(changed.out.find("\nGone: process C:\\Program Files\\ESET\\ESET Security\\ekrn.exe\n"),
              std::string::npos)
        << changed.out;
}

// Without AFTER the listing is made now with BEFORE's options: here the replayed
// files, so that what is now is known.
TEST_F(CompareReplayedCli, WithoutAfterTheListingIsMadeNowWithTheOptionsOfBefore)
{
    Save({"--mode", "modules", "--command", "--format", "json"}, "before.json");
    // With no AFTER, the word --emulation is taken as the switch, so "now" is the replayed files
    // listed in BEFORE's modules mode with --command.
    const CliRun same = Run({"--compare", "before.json", "--emulation", "--format", "plain"});
    EXPECT_EQ(same.status, 0) << same.out;
    EXPECT_NE(same.out.find("\nAfter: this machine now (modules mode, "), std::string::npos) << same.out;
    // Both sides share a mode, so no part of the comparison is set aside.
    EXPECT_EQ(same.out.find("Not compared"), std::string::npos) << "the same mode compares everything: " << same.out;

    LeaveOutProcessLine("TinyWall.exe");
    const CliRun changed = Run({"--compare", "before.json", "--emulation", "--format", "plain"});
    EXPECT_EQ(changed.status, 1);
    EXPECT_NE(changed.out.find("\nGone: process C:\\Program Files\\TinyWall\\TinyWall.exe\n"), std::string::npos)
        << changed.out;
}

// The machine as it is now, against a listing of it saved a moment ago: processes
// come and go on a live machine, so either status may come, and it must agree with
// what the document says.
TEST(CompareLiveCli, WithoutAfterTheLiveMachineIsComparedInEveryFormat)
{
    TempDir dir;
    const CliRun saved = RunCli(dir.Path(), {"--mode", "processes", "--format", "json", "--output", "now.json"});
    ASSERT_EQ(saved.status, 0) << saved.err;
    // There is no --emulation here, so AFTER is this machine's real process list, taken at the
    // moment the comparison runs.
    const CliRun run = RunCli(dir.Path(), {"--compare", "now.json", "--format", "json"});
    ASSERT_TRUE(run.status == 0 || run.status == 1) << run.status << run.err;
    // With exceptions off, a parse failure gives a discarded value instead of throwing, so the
    // test can report the start of the output.
    const Json document = Json::parse(run.out, nullptr, false);
    ASSERT_FALSE(document.is_discarded()) << run.out.substr(0, 300);
    EXPECT_EQ(document["format"]["name"], "kestrove-comparison");
    // The document's changed flag must match the exit status of the same run.
    EXPECT_EQ(document["changed"], run.status == 1);
    EXPECT_EQ(document["after"]["kind"], "live");
    EXPECT_EQ(document["after"]["mode"], "processes");
    EXPECT_EQ(document["compared"]["processList"], true);
    for (const std::string format : {"plain", "html"}) {
        // Each run lists the machine again, so its status may differ from the JSON run's; only the
        // After header is checked.
        const CliRun text = RunCli(dir.Path(), {"--compare", "now.json", "--format", format});
        EXPECT_TRUE(text.status == 0 || text.status == 1) << text.status << text.err;
        EXPECT_NE(text.out.find("After: this machine now (processes mode, "), std::string::npos) << text.out;
    }
}

TEST(CompareOptions, CompareTakesBeforeAndAnOptionalAfterAndNothingThatShapesAListing)
{
    struct Case {
        std::vector<std::string> args;
        bool parses;
        std::string before;
        std::string after;
    };
    // A bare "emulation" after BEFORE is the switch, not AFTER. --output may come before
    // --compare. Options that shape a listing, --repeat, Prometheus output and a second --compare
    // are refused.
    const Case cases[] = {
        {{"--compare", "a.json", "b.json"}, true, "a.json", "b.json"},
        {{"--compare=a.json", "b.json", "--format", "html"}, true, "a.json", "b.json"},
        {{"--compare", "a.json", "--format", "json"}, true, "a.json", ""},
        {{"--compare", "a.json", "emulation"}, true, "a.json", ""},
        {{"--output", "x", "--compare", "a.json"}, true, "a.json", ""},
        {{"--compare"}, false, "", ""},
        {{"--compare", "a.json", "--mode", "modules"}, false, "", ""},
        {{"--pid", "--compare", "a.json"}, false, "", ""},
        {{"--compare", "a.json", "--repeat", "2"}, false, "", ""},
        {{"--compare", "a.json", "--format", "prometheus"}, false, "", ""},
        {{"--compare", "a.json", "--compare", "b.json"}, false, "", ""},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& arg : c.args) {
            joined += arg + " ";
        }
        SCOPED_TRACE(joined);
        CliOptions options;
        std::string error;
        // Streaming error shows the parser's message when the outcome differs from the expected
        // one.
        EXPECT_EQ(ParseCliOptions(c.args, options, error), c.parses) << error;
        if (c.parses) {
            EXPECT_TRUE(options.compare);
            EXPECT_EQ(options.compareBefore, c.before);
            EXPECT_EQ(options.compareAfter, c.after);
        } else {
            EXPECT_TRUE(error.starts_with("kestrove-cli: ")) << error;
        }
    }
    CliOptions options;
    std::string error;
    ParseCliOptions({"--compare", "a.json", "--mode", "modules"}, options, error);
    // The --mode refusal is checked word for word, including the pointer to --help.
    EXPECT_EQ(error, "kestrove-cli: --compare lists with BEFORE's options and takes no --mode (see --help)");
}

}  // namespace
