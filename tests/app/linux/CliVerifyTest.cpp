// SPDX-License-Identifier: GPL-2.0-or-later
// kestrove-cli on the live Linux machine checks processes' files against their
// packages: a packaged program, recognised through a signature file's row, is
// verified by its package; a copy of it elsewhere is not from a package.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/CliRun.h"
#include "tests/app/linux/SleepingChild.h"

namespace fs = std::filesystem;

namespace {

using Json = nlohmann::json;

using Child = live::CSleepingChild;

// The dpkg package that owns the file at one of the paths ("coreutils"), as dpkg-query
// tells it; empty when none does (dpkg's database may name it by either path of the
// /usr merge).
std::string DpkgOwner(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths) {
        const std::string command = "dpkg-query -S " + path + " 2>/dev/null";
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) {
            continue;
        }
        char line[512] = {};
        const bool read = fgets(line, sizeof line, pipe) != nullptr;
        pclose(pipe);
        const std::string text = read ? line : "";
        const std::size_t colon = text.find(": ");
        if (colon != std::string::npos && text.find(", ") == std::string::npos) {
            return text.substr(0, colon);
        }
    }
    return "";
}

// The "authenticity" object of the process of that id in a JSON listing; null when
// its file was not checked, "not listed" when the process is not there.
Json AuthenticityOf(const Json& listing, pid_t pid)
{
    for (const Json& process : listing.at("processes")) {
        if (process.at("id") == pid) {
            return process.contains("authenticity") ? process.at("authenticity") : Json();
        }
    }
    return "not listed";
}

class CliVerify : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_package = DpkgOwner({"/usr/bin/sleep", "/bin/sleep"});
        if (m_package.empty()) {
            GTEST_SKIP() << "no dpkg package owns /usr/bin/sleep on this machine";
        }
        fs::copy_file("/usr/bin/sleep", m_copy);
        fs::copy_file("/usr/bin/sleep", m_unrecognised);
        std::ofstream(m_signatures) << "antivirus\tsleep\tSleep Guard\twhole\n";
    }

    CliRun Run(std::vector<std::string> args)
    {
        args.insert(args.begin(), {"--signatures", m_signatures.string()});
        return RunCli(m_dir.Path(), args, {m_cacheHome});
    }

    TempDir m_dir;
    std::string m_package;
    fs::path m_copy = m_dir.Path() / "sleep";
    fs::path m_unrecognised = m_dir.Path() / "napper";
    fs::path m_signatures = m_dir.Path() / "signatures.tsv";
    // The digests and the package index kept here, not in the user's own cache.
    std::string m_cacheHome = "XDG_CACHE_HOME=" + (m_dir.Path() / "cache").string();
};

TEST_F(CliVerify, ThePackagedProgramIsVerifiedAndItsCopyIsNotFromAPackage)
{
    Child packaged("/usr/bin/sleep");
    Child copied(m_copy);
    const Json verified{{"state", "verified"}, {"by", m_package}, {"source", "package"}};
    const Json unverified{{"state", "unverified"}, {"reason", "not from a package"}};
    // The first run takes the digest, the second finds it kept.
    for (const char* run : {"first run", "second run"}) {
        SCOPED_TRACE(run);
        const CliRun json = Run({"--format", "json", "--mode", "processes"});
        ASSERT_EQ(json.status, 0) << json.err;
        const Json listing = Json::parse(json.out);
        EXPECT_EQ(AuthenticityOf(listing, packaged.Pid()), verified);
        EXPECT_EQ(AuthenticityOf(listing, copied.Pid()), unverified);
    }
    EXPECT_TRUE(fs::exists(m_dir.Path() / "cache" / "kestrove" / "file-digests"));

    // The Simple report names the copy, in orange, and not the packaged program.
    const std::string line = "Not verified: " + m_copy.string() + " (Sleep Guard): not from a package";
    const CliRun plain = Run({"--format", "plain"});
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_NE(plain.out.find("\n" + line + "\n"), std::string::npos) << plain.out;
    EXPECT_EQ(plain.out.find("Not verified: /usr/bin/sleep"), std::string::npos) << plain.out;
    const CliRun coloured = Run({"--format", "bbcode"});
    EXPECT_NE(coloured.out.find("[color=#FF9900]" + line + "[/color]"), std::string::npos) << coloured.out;
}

TEST_F(CliVerify, OnlyVerifyChecksTheFilesOfProcessesNoRowRecognises)
{
    Child unrecognised(m_unrecognised);
    const CliRun recognisedOnly = Run({"--format", "json", "--mode", "processes"});
    ASSERT_EQ(recognisedOnly.status, 0) << recognisedOnly.err;
    EXPECT_EQ(AuthenticityOf(Json::parse(recognisedOnly.out), unrecognised.Pid()), Json());
    const CliRun every = Run({"--format", "json", "--mode", "processes", "--verify"});
    ASSERT_EQ(every.status, 0) << every.err;
    EXPECT_EQ(AuthenticityOf(Json::parse(every.out), unrecognised.Pid()),
              (Json{{"state", "unverified"}, {"reason", "not from a package"}}));
}

}  // namespace
