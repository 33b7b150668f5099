// SPDX-License-Identifier: GPL-2.0-or-later
// Runs of kestrove-cli itself: the bytes it writes in each format, its count line,
// its errors and its signature files, the same on every system.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/CliRun.h"

std::string ReadFile(const fs::path& path)
{
    // A file that cannot be opened leaves the stream failed, and the iterator range is then empty:
    // the result is "", not an error.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TempDir::TempDir()
{
    // No "kestrove" in the name: a program run from here would be taken for this one.
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id, suite and test name keep the folder apart from other runs and tests.
    m_path = fs::temp_directory_path() /
             ("kcli-" + std::to_string(ThisProcessId()) + "-" + test->test_suite_name() + "-" + test->name());
    // A folder of the same name left behind by an earlier run is removed first, so each test
    // starts empty.
    fs::remove_all(m_path);
    fs::create_directories(m_path);
}

TempDir::~TempDir()
{
    std::error_code error;
    // The error_code overload keeps the destructor from throwing when the folder cannot be
    // removed.
    fs::remove_all(m_path, error);
}

namespace {

// The firewall line comes from this machine even in emulation mode; the rest of an
// emulated report is fixed. Splits off the first line after checking it is one of the
// firewall lines of this system in its mark-up.
std::string WithoutFirewallLine(const std::string& out, const std::vector<std::string>& allowed)
{
    const std::size_t end = out.find('\n');
    EXPECT_NE(end, std::string::npos);
    // end + 1 keeps the newline in the line compared. Without a newline, end + 1 wraps to 0: first
    // is empty and the whole output comes back after the failed expectation.
    const std::string first = out.substr(0, end + 1);
    bool known = false;
    for (const std::string& line : allowed) {
        // The line must equal one of the allowed lines byte for byte, line end included.
        known = known || first == line;
    }
    EXPECT_TRUE(known) << first;
    return out.substr(end + 1);
}

// The firewall lines of this system as a format writes them.
std::vector<std::string> FirewallLines(const std::string& format)
{
    std::vector<std::string> out;
    for (const FirewallLine& line : ThisSystemsFirewallLines()) {
        // On, Off and Error take three different colours. The hex form is for the mark-up formats;
        // the semicolon form is for the ANSI 24-bit colour sequence.
        const char* hex = line.state == FirewallState::On ? "FF0000" : line.state == FirewallState::Off ? "00C000" : "0000FF";
        const char* rgb = line.state == FirewallState::On ? "255;0;0" : line.state == FirewallState::Off ? "0;192;0" : "0;0;255";
        // The mark-up formats end lines with CRLF; ANSI and plain end them with LF.
        if (format == "bbcode") {
            out.push_back(std::string("[color=#") + hex + "]" + line.text + "[/color]\r\n");
        } else if (format == "html") {
            out.push_back(std::string("<span style=\"color:#") + hex + "\">" + line.text + "</span><p>\r\n");
        } else if (format == "tikiwiki") {
            out.push_back(std::string("~~#") + hex + ":" + line.text + "~~\r\n");
        } else if (format == "ansi") {
            out.push_back(std::string("\x1b[38;2;") + rgb + "m" + line.text + "\x1b[0m\n");
        } else {
            out.push_back(line.text + "\n");
        }
    }
    return out;
}

class EmulatedCli : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* file : {"processes.txt", "services.txt"}) {
            // The generic report fixtures, as opposed to the per-system ones used by the other
            // fixtures.
            fs::copy_file(fs::path(KESTROVE_TEST_DATA) / "reports" / file, m_dir.Path() / file);
        }
    }
    TempDir m_dir;
};

TEST_F(EmulatedCli, MarkupFormatsWriteTheClipboardBytes)
{
    struct Case {
        const char* format;
        std::string rest;
    };
    const Case cases[] = {
        {"bbcode",
         "Windows Audio\r\n"
         "[color=#FF0000]TrueVector Internet Monitor: ZoneAlarm[/color]\r\n"
         "[color=#FF0000]Norton AntiVirus Server: Avira[/color]\r\n"
         "[color=#FF0000]avgio: Avira[/color]\r\n"
         "[color=#FF0000]Avira scheduler: Avira[/color]\r\n"
         "[color=#FF0000]AVG7 Alert Manager Server: AVG[/color]\r\n"},
        {"html",
         "Windows Audio<p>\r\n"
         "<span style=\"color:#FF0000\">TrueVector Internet Monitor: ZoneAlarm</span><p>\r\n"
         "<span style=\"color:#FF0000\">Norton AntiVirus Server: Avira</span><p>\r\n"
         "<span style=\"color:#FF0000\">avgio: Avira</span><p>\r\n"
         "<span style=\"color:#FF0000\">Avira scheduler: Avira</span><p>\r\n"
         "<span style=\"color:#FF0000\">AVG7 Alert Manager Server: AVG</span><p>\r\n"},
        {"tikiwiki",
         "~np~Windows Audio~/np~\r\n"
         "~~#FF0000:~np~TrueVector Internet Monitor~/np~: ZoneAlarm~~\r\n"
         "~~#FF0000:~np~Norton AntiVirus Server~/np~: Avira~~\r\n"
         "~~#FF0000:~np~avgio~/np~: Avira~~\r\n"
         "~~#FF0000:~np~Avira scheduler~/np~: Avira~~\r\n"
         "~~#FF0000:~np~AVG7 Alert Manager Server~/np~: AVG~~\r\n"},
        {"plain",
         "Windows Audio\n"
         "TrueVector Internet Monitor: ZoneAlarm\n"
         "Norton AntiVirus Server: Avira\n"
         "avgio: Avira\n"
         "Avira scheduler: Avira\n"
         "AVG7 Alert Manager Server: AVG\n"},
        {"ansi",
         "Windows Audio\n"
         "\x1b[38;2;255;0;0mTrueVector Internet Monitor: ZoneAlarm\x1b[0m\n"
         "\x1b[38;2;255;0;0mNorton AntiVirus Server: Avira\x1b[0m\n"
         "\x1b[38;2;255;0;0mavgio: Avira\x1b[0m\n"
         "\x1b[38;2;255;0;0mAvira scheduler: Avira\x1b[0m\n"
         "\x1b[38;2;255;0;0mAVG7 Alert Manager Server: AVG\x1b[0m\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const CliRun run = RunCli(m_dir.Path(), {"--emulation", "--mode", "services-only", "--format", c.format});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(WithoutFirewallLine(run.out, FirewallLines(c.format)), c.rest);
        // Services-only mode lists no processes, so the count reads "n.a.".
        EXPECT_NE(run.err.find("Number of processes: n.a.\n"), std::string::npos) << run.err;
    }
}

// A replayed report is text from outside: the mark-up its names hold is shown in a
// post, not obeyed, and the program's own words and colours around it still work.
TEST_F(EmulatedCli, MarkupInReplayedNamesIsShownNotObeyed)
{
    // One line holds BBCode, HTML and TikiWiki mark-up together, so each format's escaping meets
    // the mark-up of the other two.
    std::ofstream(m_dir.Path() / "processes.txt", std::ios::binary)
        << "[url=http://x.example]avguard[/url]~/NP~.exe (~~#FF0000:Co~~ / __b__)\r\n"
           "-- <b>[color=red]svc\r\n";
    // An empty services file, so the output holds nothing but the firewall line and the two
    // process lines.
    std::ofstream(m_dir.Path() / "services.txt", std::ios::binary) << "";
    // BBCode breaks each "[" opening with an empty bold pair, TikiWiki wraps the name pieces in
    // ~np~, and HTML escapes only the angle brackets.
    const std::pair<const char*, std::string> cases[] = {
        {"bbcode",
         "[[b][/b]url=http://x.example]avguard[[b][/b]/url]~/NP~.exe (~~#FF0000:Co~~ / __b__) \r\n"
         "-- <b>[[b][/b]color=red]svc\r\n"},
        {"tikiwiki",
         "~np~[url=http://x.example]avguard[/url]~~/np~~np~/NP~.exe~/np~ (~np~~~#FF0000:Co~~~/np~ / ~np~__b__~/np~) "
         "\r\n"
         "-- ~np~<b>[color=red]svc~/np~\r\n"},
        {"html",
         "[url=http://x.example]avguard[/url]~/NP~.exe (~~#FF0000:Co~~ / __b__) <p>\r\n"
         "-- &lt;b&gt;[color=red]svc<p>\r\n"},
    };
    for (const auto& [format, rest] : cases) {
        SCOPED_TRACE(format);
        const CliRun run = RunCli(m_dir.Path(), {"--emulation", "--mode", "services", "--format", format});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(WithoutFirewallLine(run.out, FirewallLines(format)), rest);
    }
}

// A saved report that is not text (UTF-16 without its mark) gets one warning on
// standard error, and the listing goes on with what the file gave.
TEST_F(EmulatedCli, FileOfNulsGetsOneWarningAndIsStillListed)
{
    // The eight bytes are the text's UTF-16 code units with no byte order mark.
    std::ofstream(m_dir.Path() / "processes.txt", std::ios::binary) << std::string("a\0v\0\r\0\n\0", 8);
    std::ofstream(m_dir.Path() / "services.txt", std::ios::binary) << "Windows Audio\n";
    const CliRun run = RunCli(m_dir.Path(), {"--emulation", "--mode", "processes", "--format", "plain"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "kestrove-cli: processes.txt is not text (it holds NUL bytes): read as 8-bit text\n"
                       "Number of processes: 2 of 2 shown\n");
    EXPECT_EQ(WithoutFirewallLine(run.out, FirewallLines("plain")), "a?v???\n?\n");
}

// The saved report replayed in every mode and format: everything but the firewall line,
// which comes from the machine, is byte for byte the same on every system (the
// fixtures are ASCII, so the code page does not matter).
TEST_F(EmulatedCli, EveryModeAndFormatGivesTheSameBytesOnEverySystem)
{
    // Simple and services-only modes have no process count; the other three list all 7 replayed
    // processes.
    const std::pair<const char*, const char*> modes[] = {{"simple", "n.a."},
                                                         {"processes", "7 of 7 shown"},
                                                         {"services", "7 of 7 shown"},
                                                         {"modules", "7 of 7 shown"},
                                                         {"services-only", "n.a."}};
    for (const auto& [mode, count] : modes) {
        for (const std::string format : {"plain", "ansi", "bbcode", "html", "tikiwiki"}) {
            SCOPED_TRACE(std::string(mode) + " " + format);
            // One golden file per mode and format, 25 in all.
            const std::string golden = ReadFile(fs::path(KESTROVE_TEST_DATA) / "cli" / (std::string(mode) + "." + format));
            ASSERT_FALSE(golden.empty());
            const CliRun run =
                RunCli(m_dir.Path(), {"--emulation", "--mode", mode, "--pid", "--parent-pid", "--format", format});
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(WithoutFirewallLine(run.out, FirewallLines(format)), golden);
            EXPECT_EQ(run.err, "Number of processes: " + std::string(count) + "\n");
        }
    }
}

// The machine-readable forms of the saved report: what depends on the machine (its
// name, the time, the user, the system and its walk, the firewall and the products
// registered with Security Center) set aside, the same bytes on every system. The JSON
// is checked to be written as its own compact form, so that comparing it parsed with
// those members nulled compares the rest byte for byte.
std::string WithoutMachineMembers(const std::string& out)
{
    using Json = nlohmann::ordered_json;
    // ordered_json keeps the members in the order written, so dumping the parsed document
    // reproduces the program's own bytes.
    Json document = Json::parse(out, nullptr, false);
    EXPECT_FALSE(document.is_discarded()) << out.substr(0, 300);
    // The output must be exactly the compact dump plus one newline; otherwise a match after
    // re-dumping would hide formatting differences.
    EXPECT_EQ(out, document.dump() + "\n");
    for (const char* member : {"host", "time", "user", "system", "backEnd", "firewall", "registeredProducts"}) {
        // Only members present are nulled, so a mode without one of them gains no new member.
        if (document.contains(member)) {
            document[member] = nullptr;
        }
    }
    // The golden files hold this one-space indented form, one member per line.
    return document.dump(1) + "\n";
}

std::string WithoutMachineSamples(const std::string& out)
{
    std::string kept;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        for (const char* sample : {"kestrove_listing_timestamp_seconds ", "kestrove_firewall_enabled{",
                                   "kestrove_firewall_error{", "kestrove_registered_product_enabled{",
                                   "kestrove_registered_product_up_to_date{"}) {
            // The value of each machine-dependent sample, and any labels after the name, become
            // "...".
            if (line.starts_with(sample)) {
                line = std::string(sample) + "...";
            }
        }
        // In the info line only the backend label changes. `backend="` is 9 characters long, so
        // the search for the closing quote starts past the opening one; for example
        // `backend="psapi"` becomes `backend=...`.
        const std::size_t backEnd = line.starts_with("kestrove_info{") ? line.find("backend=\"") : std::string::npos;
        if (backEnd != std::string::npos) {
            line.replace(backEnd, line.find('"', backEnd + 9) + 1 - backEnd, "backend=...");
        }
        // Each kept line gets "\n" back, so the result always ends with a newline.
        kept += line + "\n";
    }
    return kept;
}

TEST_F(EmulatedCli, MachineFormatsGiveTheSameBytesOnEverySystem)
{
    for (const char* mode : {"simple", "processes", "services", "modules", "services-only"}) {
        for (const std::string format : {"json", "prometheus"}) {
            SCOPED_TRACE(std::string(mode) + " " + format);
            const std::string extension = format == "json" ? ".json" : ".prom";
            const std::string golden =
                ReadFile(fs::path(KESTROVE_TEST_DATA) / "cli" / "machine" / (std::string(mode) + extension));
            ASSERT_FALSE(golden.empty());
            const CliRun run =
                RunCli(m_dir.Path(), {"--emulation", "--mode", mode, "--pid", "--parent-pid", "--format", format});
            EXPECT_EQ(run.status, 0) << run.err;
            // Each format gets its own masking before it is compared with the golden file.
            EXPECT_EQ(format == "json" ? WithoutMachineMembers(run.out) : WithoutMachineSamples(run.out), golden);
        }
    }
}

// NO_COLOR counts when it holds something, as no-color.org has it; set but empty it
// is as if unset.
TEST_F(EmulatedCli, NoColorTurnsAnsiIntoPlainOnlyWhenNotEmpty)
{
    // Any non-empty value turns the colours off, even "0".
    const std::pair<const char*, bool> cases[] = {{"NO_COLOR=1", false}, {"NO_COLOR=", true}, {"NO_COLOR=0", false}};
    for (const auto& [assignment, colours] : cases) {
        // The bare word and the "=" forms are used here, so the environment assignment is the only
        // difference between the runs.
        const CliRun run = RunCli(m_dir.Path(), {"emulation", "--mode=services-only", "--format=ansi"}, {assignment});
        EXPECT_EQ(run.status, 0);
        // Colour is judged by the presence of any escape byte; the text itself must be there
        // either way.
        EXPECT_EQ(run.out.find('\x1b') != std::string::npos, colours) << assignment;
        EXPECT_NE(run.out.find("avgio: Avira"), std::string::npos);
    }
}

TEST_F(EmulatedCli, PrometheusRepeatedToStandardOutputExitsWithTwo)
{
    const CliRun run = RunCli(m_dir.Path(), {"--emulation", "--format", "prometheus", "--repeat", "2", "--interval", "0"});
    // The combination is refused before anything is listed, so standard output is empty.
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.out.empty()) << run.out.substr(0, 200);
    EXPECT_EQ(run.err,
              "kestrove-cli: --format prometheus with --repeat needs --output, which each listing replaces "
              "(see --help)\n");
}

TEST_F(EmulatedCli, CountGoesToStandardErrorAndTheReportToStandardOutput)
{
    const CliRun run = RunCli(m_dir.Path(), {"--emulation", "--mode", "processes", "--pid", "--format", "plain"});
    EXPECT_EQ(run.status, 0);
    // The count goes to standard error, never into the report, so the report can be piped on
    // untouched.
    EXPECT_NE(run.err.find("Number of processes: 7 of 7 shown\n"), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("Number of processes"), std::string::npos);
    // With --pid the id stands right-aligned in front of the path, and the version text follows in
    // parentheses with a trailing space.
    EXPECT_NE(run.out.find("\n         7 C:\\Program Files\\Avira\\avguard.exe (Avira GmbH / Antivirus Guard) \n"),
              std::string::npos)
        << run.out;
}

TEST_F(EmulatedCli, RepeatListsAgainKeepingTheActivityTable)
{
    const CliRun run =
        RunCli(m_dir.Path(), {"--emulation", "--mode", "processes", "--activity", "--repeat", "2", "--interval", "0"});
    EXPECT_EQ(run.status, 0);
    // Emulated processes have no times: both listings show all of them.
    std::size_t counts = 0;
    // Each match resumes the search one character further on, so every occurrence is counted once.
    for (std::size_t at = run.err.find("Number of processes: 7 of 7 shown"); at != std::string::npos;
         at = run.err.find("Number of processes: 7 of 7 shown", at + 1)) {
        ++counts;
    }
    EXPECT_EQ(counts, 2u) << run.err;
}

TEST(Cli, BadOptionExitsWithTwoAndWritesNothingToStandardOutput)
{
    TempDir dir;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--frobnicate"}, {"--format", "pdf"}, {"--repeat", "none"}}) {
        const CliRun run = RunCli(dir.Path(), args);
        EXPECT_EQ(run.status, 2) << args[0];
        EXPECT_TRUE(run.out.empty());
        // A single newline: the error is one line.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

TEST(Cli, HelpAndVersion)
{
    TempDir dir;
    const CliRun help = RunCli(dir.Path(), {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--mode"), std::string::npos);
    const CliRun version = RunCli(dir.Path(), {"--version"});
    EXPECT_EQ(version.status, 0);
    // The version output is checked word for word, including the newline.
    EXPECT_EQ(version.out, "Kestrove Version 1.1.3\n");
}

// The limits a user runs into are in --help: the longest pause, the largest signature
// file, the options that exclude each other and how much of a command line is kept.
TEST(Cli, HelpStatesTheLimits)
{
    TempDir dir;
    const CliRun help = RunCli(dir.Path(), {"--help"});
    EXPECT_EQ(help.status, 0);
    // Each phrase must appear literally in the help text, so rewording the help means updating
    // this list.
    for (const char* words : {"at most 86400", "4 MiB", "excludes --signatures", "128 KiB", "32,766 characters",
                              "ellipsis", "with --format prometheus only together with --output",
                              "NO_COLOR (not empty)", "TERM=dumb"}) {
        EXPECT_NE(help.out.find(words), std::string::npos) << words;
    }
}

// Signature files: the rows of --signatures and of the user's own file are used in
// that order after the built-in ones; a bad file stops the program before it lists.
class SignaturesCli : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* file : {"processes.txt", "services.txt"}) {
            // The per-system Linux fixtures, which the built-in Linux signature rows recognise.
            fs::copy_file(fs::path(KESTROVE_TEST_DATA) / "reports" / "today-linux" / file, m_dir.Path() / file);
        }
        // The user's signature file is not written by every test, but its folder must exist before
        // WriteUsers can open a file in it.
        fs::create_directories(m_user.signatureFile.parent_path());
    }

    fs::path Write(const std::string& name, const std::string& text)
    {
        const fs::path path = m_dir.Path() / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    fs::path WriteUsers(const std::string& text)
    {
        std::ofstream(m_user.signatureFile, std::ios::binary) << text;
        return m_user.signatureFile;
    }

    CliRun Run(std::vector<std::string> args)
    {
        // Every run is an emulated plain listing, with the user configuration folder pointed at
        // this test's folder.
        args.insert(args.begin(), {"--emulation", "--format", "plain"});
        return RunCli(m_dir.Path(), args, {m_user.assignment});
    }

    TempDir m_dir;
    // Members are initialised in declaration order, so m_dir already has its path when m_user is
    // built from it.
    UserConfiguration m_user = UserConfigurationIn(m_dir.Path() / "config");
};

TEST_F(SignaturesCli, FileRowsFollowTheBuiltInOnesAndTheUsersFileComesLast)
{
    const fs::path file = Write("mine.tsv", "# systemd and sshd as products, for the test\n"
                                            "antivirus\tsshd\tMy SSH Guard\twhole\n");
    // The user's file is found through the environment, not through an option.
    WriteUsers("firewall\tsystemd\tMy Init Wall\twhole\n"
                                            "antivirus\tsshd\tAlso Mine\twhole\n");
    const CliRun run = Run({"--signatures", file.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string report = WithoutFirewallLine(run.out, FirewallLines("plain"));
    // Within each kind, built-in rows come first, then rows from the --signatures file, then rows
    // from the user's file.
    const std::string expected = "1 Service(s) from ClamAV (Clam AntiVirus) detected\n"
                                 "1 Service(s) from ClamAV (clamav-daemon) detected\n"
                                 "1 Service(s) from Wazuh (wazuh-agent) detected\n"
                                 "firewall process from firewalld detected\n"
                                 "firewall process from OpenSnitch detected\n"
                                 "firewall process from My Init Wall detected\n"
                                 "antivirus process from ClamAV detected\n"
                                 "antivirus process from ClamAV updater detected\n"
                                 "antivirus process from CrowdStrike Falcon detected\n"
                                 "antivirus process from Wazuh detected\n"
                                 "antivirus process from My SSH Guard detected\n"
                                 "antivirus process from Also Mine detected\n"
                                 "2 processes from ClamAV Team (ClamAV) detected\n"
                                 "2 processes from Wazuh detected\n";
    EXPECT_EQ(report, expected);
}

// A row that repeats one in force (in the same file, another file or the built-in
// rows) would list its finding twice: it is used once, each repeat named in a warning.
TEST_F(SignaturesCli, ARepeatedRowIsListedOnceWithAWarning)
{
    const fs::path file = Write("mine.tsv", "antivirus\tsshd\tMy SSH Guard\twhole\n"
                                            "# process names are matched ignoring case\n"
                                            "antivirus\tSSHD\tMy SSH Guard\twhole\n"
                                            "antivirus\tclamd\tClamAV\twhole\n"
                                            "company\tDebian OpenSSH\tOpenSSH\n"
                                            "company\tdebian openssh\tOpenSSH\n");
    const fs::path users = WriteUsers("antivirus\tsshd\tMy SSH Guard\twhole\n"
                                      "# another label is another row\n"
                                      "antivirus\tsshd\tAlso Mine\twhole\n");
    const CliRun run = Run({"--signatures", file.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string report = WithoutFirewallLine(run.out, FirewallLines("plain"));
    // Each left-out row changes nothing in the report: the company row found twice gives one line.
    EXPECT_EQ(report, "1 Service(s) from ClamAV (Clam AntiVirus) detected\n"
                      "1 Service(s) from ClamAV (clamav-daemon) detected\n"
                      "1 Service(s) from Wazuh (wazuh-agent) detected\n"
                      "firewall process from firewalld detected\n"
                      "firewall process from OpenSnitch detected\n"
                      "antivirus process from ClamAV detected\n"
                      "antivirus process from ClamAV updater detected\n"
                      "antivirus process from CrowdStrike Falcon detected\n"
                      "antivirus process from Wazuh detected\n"
                      "antivirus process from My SSH Guard detected\n"
                      "antivirus process from Also Mine detected\n"
                      "2 processes from ClamAV Team (ClamAV) detected\n"
                      "2 processes from Wazuh detected\n"
                      "1 processes from Debian OpenSSH (OpenSSH) detected\n");
    const std::string mine = file.string();
    // Warnings come in reading order, --signatures file before the user's file, each naming the
    // earlier row it repeats, and all come before the count line.
    EXPECT_EQ(run.err, "kestrove-cli: " + mine + ":3: warning: the same row as " + mine + ":1, left out\n" +
                           "kestrove-cli: " + mine + ":4: warning: the same row as a built-in one, left out\n" +
                           "kestrove-cli: " + mine + ":6: warning: the same row as " + mine + ":5, left out\n" +
                           "kestrove-cli: " + users.string() + ":1: warning: the same row as " + mine +
                           ":1, left out\n" + "Number of processes: n.a.\n");
}

TEST_F(SignaturesCli, BaseTablesListsWithTheGivenRowsOnly)
{
    WriteUsers("antivirus\tsshd\tMy SSH Guard\twhole\n");
    // --base-tables also leaves out the user's file, so only the built-in base rows are used.
    const CliRun run = Run({"--base-tables"});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string report = WithoutFirewallLine(run.out, FirewallLines("plain"));
    EXPECT_EQ(report, "1 Service(s) from Avira (AntiVir) detected\nNo known processes detected\n");

    // The option pair is refused before any file is read, so mine.tsv need not exist.
    const CliRun both = Run({"--base-tables", "--signatures", "mine.tsv"});
    EXPECT_EQ(both.status, 2);
    EXPECT_TRUE(both.out.empty());
}

TEST_F(SignaturesCli, ABadFileExitsWithTwoAndOneMessageNamingFileAndLine)
{
    const fs::path good = Write("good.tsv", "antivirus\tgood\tGood\n");
    const fs::path bad = Write("bad.tsv", "antivirus\tfine\tFine\nantivirus\t\tEmpty\n");
    const fs::path latin1 = Write("latin1.tsv", "# caf\xe9\nantivirus\tcaf\xe9\tCaf\xe9\n");
    const fs::path absent = m_dir.Path() / "absent.tsv";
    const fs::path users = WriteUsers("antivirus\tx\tX\tsuffix\n");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"--signatures", good.string(), "--signatures", bad.string()},
         "kestrove-cli: " + bad.string() + ":2: empty fragment\n"},
        {{"--signatures=" + latin1.string()}, "kestrove-cli: " + latin1.string() + ":2: not UTF-8 text\n"},
        {{"--signatures", absent.string()}, "kestrove-cli: " + absent.string() + ": No such file or directory\n"},
        {{}, "kestrove-cli: " + users.string() + ":1: unknown match kind 'suffix' (substring, whole or prefix)\n"},
    };
    for (const Case& c : cases) {
        const CliRun run = Run(c.args);
        EXPECT_EQ(run.status, 2) << c.message;
        EXPECT_TRUE(run.out.empty()) << c.message;
        // The message is the whole of standard error: no count line follows, because nothing is
        // listed.
        EXPECT_EQ(run.err, c.message);
    }
}

}  // namespace
