// SPDX-License-Identifier: GPL-2.0-or-later
// The package database as the version calls use it, on this machine's own databases:
// the first lookup (which reads the databases) and the lookup of each further file,
// next to `dpkg -S` asked for the same files in one run. The files are those mapped
// with execute permission by the running processes, as a listing with modules meets
// them. Counters tell how many files each asked about and found an owner for: dpkg -S
// misses those that a package lists under a pre-/usr-merge name.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "sources/linux/packages/PackageOwners.h"

extern char** environ;

namespace {

// The distinct files mapped executable by the processes we may read.
std::vector<std::string> MappedExecutables()
{
    std::set<std::string> files;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) {
        return {};
    }
    while (const dirent* entry = readdir(proc)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') {
            continue;
        }
        std::ifstream maps(std::string("/proc/") + entry->d_name + "/maps");
        std::string line;
        while (std::getline(maps, line)) {
            std::istringstream fields(line);
            std::string range, permissions, offset, device, inode, path;
            fields >> range >> permissions >> offset >> device >> inode;
            std::getline(fields >> std::ws, path);
            if (permissions.size() > 2 && permissions[2] == 'x' && path.starts_with("/") &&
                !path.ends_with(" (deleted)")) {
                files.insert(path);
            }
        }
    }
    closedir(proc);
    return {files.begin(), files.end()};
}

const std::vector<std::string>& Files()
{
    static const std::vector<std::string> files = MappedExecutables();
    return files;
}

// Runs dpkg -S for every file at once; the number of files it named an owner for.
int DpkgSearch(const std::vector<std::string>& files)
{
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        return -1;
    }
    std::vector<const char*> argv{"dpkg", "-S"};
    for (const std::string& file : files) {
        argv.push_back(file.c_str());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int error = posix_spawnp(&pid, "dpkg", &actions, nullptr, const_cast<char* const*>(argv.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    std::string output;
    char buffer[65536];
    for (ssize_t got; (got = read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
        output.append(buffer, static_cast<std::size_t>(got));
    }
    close(pipeFds[0]);
    if (error != 0) {
        return -1;
    }
    waitpid(pid, nullptr, 0);
    // One "package: path" line per file found; diversion notes start otherwise.
    int found = 0;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        found += line.find(": /") != std::string::npos && !line.starts_with("diversion ") ? 1 : 0;
    }
    return found;
}

int OwnedCount(sys::CPackageOwners& owners)
{
    int found = 0;
    for (const std::string& file : Files()) {
        found += owners.Owner(file) ? 1 : 0;
    }
    return found;
}

void BM_FirstLookup(benchmark::State& state)
{
    int found = 0;
    for (auto _ : state) {
        sys::CPackageOwners owners;
        found = owners.Owner(Files().empty() ? "/usr/bin/sh" : Files().front()) ? 1 : 0;
    }
    // Every benchmark has the same counters, so that they fit one table.
    state.counters["files"] = 1;
    state.counters["owned"] = found;
}

void BM_EachFurtherFile(benchmark::State& state)
{
    sys::CPackageOwners owners;
    owners.Owner("/");
    int found = 0;
    for (auto _ : state) {
        found = OwnedCount(owners);
    }
    state.counters["files"] = static_cast<double>(Files().size());
    state.counters["owned"] = found;
}

// First lookup and every file: what a listing pays in all.
void BM_AllFilesFromNothing(benchmark::State& state)
{
    int found = 0;
    for (auto _ : state) {
        sys::CPackageOwners owners;
        found = OwnedCount(owners);
    }
    state.counters["files"] = static_cast<double>(Files().size());
    state.counters["owned"] = found;
}

// The same with the index kept between runs, as the programs keep it: every run but the
// first after a change of the database reads the saved index instead.
void BM_AllFilesFromTheKeptIndex(benchmark::State& state)
{
    char directory[] = "/tmp/kestrove-bench-cache-XXXXXX";
    if (::mkdtemp(directory) == nullptr) {
        state.SkipWithError("no scratch directory");
        return;
    }
    sys::PackageSources sources;
    sources.cacheDirectory = std::string(directory) + "/kestrove";
    {
        sys::CPackageOwners warm(sources);
        warm.Owner("/");
    }
    int found = 0;
    for (auto _ : state) {
        sys::CPackageOwners owners(sources);
        found = OwnedCount(owners);
    }
    state.counters["files"] = static_cast<double>(Files().size());
    state.counters["owned"] = found;
    ::unlink((sources.cacheDirectory + "/dpkg-owners").c_str());
    ::rmdir(sources.cacheDirectory.c_str());
    ::rmdir(directory);
}

void BM_DpkgSearchAllFiles(benchmark::State& state)
{
    int found = 0;
    for (auto _ : state) {
        found = DpkgSearch(Files());
    }
    if (found < 0) {
        state.SkipWithError("dpkg -S could not be run");
    }
    state.counters["files"] = static_cast<double>(Files().size());
    state.counters["owned"] = found;
}

}  // namespace

BENCHMARK(BM_FirstLookup)->UseRealTime()->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_EachFurtherFile)->UseRealTime()->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_AllFilesFromNothing)->UseRealTime()->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_AllFilesFromTheKeptIndex)->UseRealTime()->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_DpkgSearchAllFiles)->UseRealTime()->Unit(benchmark::kMillisecond)->Repetitions(5);

BENCHMARK_MAIN();
