// SPDX-License-Identifier: GPL-2.0-or-later
// Runs of kestrove-cli itself: the bytes it writes in each format, its count line,
// its errors, and live listings that find this test's own child processes.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/CliRun.h"

namespace fs = std::filesystem;

namespace {

// The firewall line comes from this machine even in emulation mode; the rest of an
// emulated report is fixed. Splits off the first line after checking it is one of the
// firewall lines of this system (nftables, or the legacy iptables table) in its mark-up.
std::string WithoutFirewallLine(const std::string& out, const std::vector<std::string>& allowed)
{
    const std::size_t end = out.find('\n');
    EXPECT_NE(end, std::string::npos);
    const std::string first = out.substr(0, end + 1);
    bool known = false;
    for (const std::string& line : allowed) {
        known = known || first == line;
    }
    EXPECT_TRUE(known) << first;
    return out.substr(end + 1);
}

// The plain firewall lines this machine may give: nftables, or the legacy table.
const std::vector<std::string> kPlainFirewallLines = {
    "Firewall (nftables) is on\n", "Firewall (nftables) is off\n", "error checking firewall (nftables)\n",
    "Firewall (iptables-legacy) is on\n", "error checking firewall (iptables-legacy)\n"};

class EmulatedCli : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* file : {"processes.txt", "services.txt"}) {
            fs::copy_file(fs::path(KESTROVE_TEST_DATA) / "reports" / file, m_dir.Path() / file);
        }
    }
    TempDir m_dir;
};

TEST_F(EmulatedCli, MarkupFormatsWriteTheClipboardBytes)
{
    struct Case {
        const char* format;
        std::vector<std::string> firewallLines;
        std::string rest;
    };
    const Case cases[] = {
        {"bbcode",
         {"[color=#FF0000]Firewall (nftables) is on[/color]\r\n", "[color=#00C000]Firewall (nftables) is off[/color]\r\n",
          "[color=#0000FF]error checking firewall (nftables)[/color]\r\n",
          "[color=#FF0000]Firewall (iptables-legacy) is on[/color]\r\n",
          "[color=#0000FF]error checking firewall (iptables-legacy)[/color]\r\n"},
         "Windows Audio\r\n"
         "[color=#FF0000]TrueVector Internet Monitor: ZoneAlarm[/color]\r\n"
         "[color=#FF0000]Norton AntiVirus Server: Avira[/color]\r\n"
         "[color=#FF0000]avgio: Avira[/color]\r\n"
         "[color=#FF0000]Avira scheduler: Avira[/color]\r\n"
         "[color=#FF0000]AVG7 Alert Manager Server: AVG[/color]\r\n"},
        {"html",
         {"<span style=\"color:#FF0000\">Firewall (nftables) is on</span><p>\r\n",
          "<span style=\"color:#00C000\">Firewall (nftables) is off</span><p>\r\n",
          "<span style=\"color:#0000FF\">error checking firewall (nftables)</span><p>\r\n",
          "<span style=\"color:#FF0000\">Firewall (iptables-legacy) is on</span><p>\r\n",
          "<span style=\"color:#0000FF\">error checking firewall (iptables-legacy)</span><p>\r\n"},
         "Windows Audio<p>\r\n"
         "<span style=\"color:#FF0000\">TrueVector Internet Monitor: ZoneAlarm</span><p>\r\n"
         "<span style=\"color:#FF0000\">Norton AntiVirus Server: Avira</span><p>\r\n"
         "<span style=\"color:#FF0000\">avgio: Avira</span><p>\r\n"
         "<span style=\"color:#FF0000\">Avira scheduler: Avira</span><p>\r\n"
         "<span style=\"color:#FF0000\">AVG7 Alert Manager Server: AVG</span><p>\r\n"},
        {"tikiwiki",
         {"~~#FF0000:Firewall (nftables) is on~~\r\n", "~~#00C000:Firewall (nftables) is off~~\r\n",
          "~~#0000FF:error checking firewall (nftables)~~\r\n", "~~#FF0000:Firewall (iptables-legacy) is on~~\r\n",
          "~~#0000FF:error checking firewall (iptables-legacy)~~\r\n"},
         "Windows Audio\r\n"
         "~~#FF0000:TrueVector Internet Monitor: ZoneAlarm~~\r\n"
         "~~#FF0000:Norton AntiVirus Server: Avira~~\r\n"
         "~~#FF0000:avgio: Avira~~\r\n"
         "~~#FF0000:Avira scheduler: Avira~~\r\n"
         "~~#FF0000:AVG7 Alert Manager Server: AVG~~\r\n"},
        {"plain",
         {"Firewall (nftables) is on\n", "Firewall (nftables) is off\n", "error checking firewall (nftables)\n",
          "Firewall (iptables-legacy) is on\n", "error checking firewall (iptables-legacy)\n"},
         "Windows Audio\n"
         "TrueVector Internet Monitor: ZoneAlarm\n"
         "Norton AntiVirus Server: Avira\n"
         "avgio: Avira\n"
         "Avira scheduler: Avira\n"
         "AVG7 Alert Manager Server: AVG\n"},
        {"ansi",
         {"\x1b[38;2;255;0;0mFirewall (nftables) is on\x1b[0m\n", "\x1b[38;2;0;192;0mFirewall (nftables) is off\x1b[0m\n",
          "\x1b[38;2;0;0;255merror checking firewall (nftables)\x1b[0m\n",
          "\x1b[38;2;255;0;0mFirewall (iptables-legacy) is on\x1b[0m\n",
          "\x1b[38;2;0;0;255merror checking firewall (iptables-legacy)\x1b[0m\n"},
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
        EXPECT_EQ(WithoutFirewallLine(run.out, c.firewallLines), c.rest);
        EXPECT_NE(run.err.find("Number of processes: n.a.\n"), std::string::npos) << run.err;
    }
}

TEST_F(EmulatedCli, NoColorTurnsAnsiIntoPlain)
{
    const CliRun run = RunCli(m_dir.Path(), {"emulation", "--mode=services-only", "--format=ansi"}, {"NO_COLOR=1"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
    EXPECT_NE(run.out.find("avgio: Avira\n"), std::string::npos);
}

TEST_F(EmulatedCli, CountGoesToStandardErrorAndTheReportToStandardOutput)
{
    const CliRun run = RunCli(m_dir.Path(), {"--emulation", "--mode", "processes", "--pid", "--format", "plain"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.err.find("Number of processes: 7 of 7 shown\n"), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("Number of processes"), std::string::npos);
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
    EXPECT_EQ(version.out, "Kestrove Version 1.1.3\n");
}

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

// Signature files: the rows of --signatures and of the user's own file are used in
// that order after the built-in ones; a bad file stops the program before it lists.
class SignaturesCli : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* file : {"processes.txt", "services.txt"}) {
            fs::copy_file(fs::path(KESTROVE_TEST_DATA) / "reports" / "today-linux" / file, m_dir.Path() / file);
        }
        fs::create_directories(m_dir.Path() / "config" / "kestrove");
    }

    fs::path Write(const std::string& name, const std::string& text)
    {
        const fs::path path = m_dir.Path() / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    CliRun Run(std::vector<std::string> args)
    {
        args.insert(args.begin(), {"--emulation", "--format", "plain"});
        return RunCli(m_dir.Path(), args, {m_xdg});
    }

    TempDir m_dir;
    std::string m_xdg = "XDG_CONFIG_HOME=" + (m_dir.Path() / "config").string();
};

TEST_F(SignaturesCli, FileRowsFollowTheBuiltInOnesAndTheUsersFileComesLast)
{
    const fs::path file = Write("mine.tsv", "# systemd and sshd as products, for the test\n"
                                            "antivirus\tsshd\tMy SSH Guard\twhole\n");
    Write("config/kestrove/signatures.tsv", "firewall\tsystemd\tMy Init Wall\twhole\n"
                                            "antivirus\tsshd\tAlso Mine\twhole\n");
    const CliRun run = Run({"--signatures", file.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string report = WithoutFirewallLine(run.out, kPlainFirewallLines);
    const std::string expected = "1 Service(s) from Avira (AntiVir) detected\n"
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

TEST_F(SignaturesCli, BaseTablesListsWithTheGivenRowsOnly)
{
    Write("config/kestrove/signatures.tsv", "antivirus\tsshd\tMy SSH Guard\twhole\n");
    const CliRun run = Run({"--base-tables"});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string report = WithoutFirewallLine(run.out, kPlainFirewallLines);
    EXPECT_EQ(report, "1 Service(s) from Avira (AntiVir) detected\nNo known processes detected\n");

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
    const fs::path users = Write("config/kestrove/signatures.tsv", "antivirus\tx\tX\tsuffix\n");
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
        EXPECT_EQ(run.err, c.message);
    }
}

}  // namespace
