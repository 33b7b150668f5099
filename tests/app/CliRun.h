// Runs kestrove-cli as a child process with its output in files; each system has its
// own file (linux/, win32/).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the program in dir with the arguments; environment as this test's, plus
// extraEnv ("NAME=value" each).
CliRun RunCli(const std::filesystem::path& dir, const std::vector<std::string>& args,
              const std::vector<std::string>& extraEnv = {});

// This test process's id, for names that no other run of the tests takes.
unsigned long ThisProcessId();

std::string ReadFile(const std::filesystem::path& path);

// A fresh folder named after the running test, removed at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};
