// SPDX-License-Identifier: GPL-2.0-or-later
// Running kestrove-cli from a test: in a directory of its own, with its standard
// output and error caught and its exit status. Each system has its own file for what
// differs (linux/, win32/).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the program in dir with the arguments; environment as this test's, plus
// extraEnv ("NAME=value" each).
CliRun RunCli(const fs::path& dir, const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {});

// Runs the program as RunCli does, with its standard output going to the file or
// device standardOutput names instead (opened as it is, not made; for reading only
// where readOnly), or closed where that is empty; out is then empty.
CliRun RunCliWritingTo(const fs::path& dir, const std::vector<std::string>& args, const fs::path& standardOutput,
                       bool readOnly = false);

// This test process's id, for names that no other run of the tests takes.
unsigned long ThisProcessId();

std::string ReadFile(const fs::path& path);

// A fresh folder named after the running test, removed at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

// The environment that makes folder the user's configuration folder, and where the
// user's own signature file is then: $XDG_CONFIG_HOME/kestrove on Linux,
// %APPDATA%\Kestrove on Windows.
struct UserConfiguration {
    std::string assignment;  // "NAME=value"
    fs::path signatureFile;
};
UserConfiguration UserConfigurationIn(const fs::path& folder);

// The firewall lines this system may write at the top of a report, plain, each with
// the colour of its state: the firewall on, off, or an error checking it.
enum class FirewallState { On, Off, Error };
struct FirewallLine {
    std::string text;
    FirewallState state;
};
std::vector<FirewallLine> ThisSystemsFirewallLines();
