// SPDX-License-Identifier: GPL-2.0-or-later
// Package databases for tests: scratch directories in the build folder, and a private
// rpm database of two tiny packages built with rpmbuild and recorded with
// rpm --root/--dbpath.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace package_fixtures {

namespace fs = std::filesystem;

inline const fs::path kDpkgRoot = fs::path(KESTROVE_TEST_DATA) / "dpkg" / "root";
inline const fs::path kPe = fs::path(KESTROVE_TEST_DATA) / "pe";

// A scratch directory below the current one (the build folder under ctest), removed
// with everything in it.
class CScratch {
public:
    explicit CScratch(const char* prefix)
    {
        std::string pattern = (fs::current_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            m_path = pattern;
        }
    }
    ~CScratch()
    {
        std::error_code ignored;
        if (!m_path.empty()) {
            fs::remove_all(m_path, ignored);
        }
    }
    CScratch(const CScratch&) = delete;
    CScratch& operator=(const CScratch&) = delete;

    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

inline void WriteText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

inline std::string ReadText(const fs::path& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs a program with its output in log; its exit status, or -1.
inline int RunProgram(const std::vector<std::string>& argv, const fs::path& log)
{
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    const int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (error != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// Makes, below base, files/scanner, files/packed, files/md5-hashed, files/altered and
// files/ghost (small scripts) and an rpm database at root/db (as rpm --root
// base/root --dbpath /db) of three packages:
//   kestrove-scanner (vendor "Kaspersky Lab", summary "On-access scanner") owns scanner;
//   kestrove-packed (no vendor, packager "Jane Packager <jane@example.org>", summary
//     "Packed without a vendor") owns packed, altered (one byte of it changed after it
//     was packed) and ghost (as a %ghost: no digest recorded);
//   kestrove-md5 owns md5-hashed, with its files' digests in MD5, where the others'
//     are in rpm's default (SHA-256).
// Empty, or what went wrong.
inline std::string MakeRpmDatabase(const fs::path& base)
{
    const fs::path log = base / "rpm.log";
    const fs::path files = base / "files";
    fs::create_directories(files);
    // Text, not programs: a noarch package may hold no machine code.
    for (const char* name : {"scanner", "packed", "md5-hashed", "altered", "ghost"}) {
        WriteText(files / name, std::string("#!/bin/sh\n# ") + name + ": a file of a package for tests\n");
    }

    struct Recipe {
        const char* name;
        const char* tags;
        std::vector<std::string> files;
        std::vector<std::string> ghosts;
        const char* digestAlgorithm;  // rpm's number, as rpmbuild's macro takes it
    };
    const Recipe recipes[] = {
        {"kestrove-scanner", "Summary: On-access scanner\nVendor: Kaspersky Lab\nPackager: Someone <s@example.org>\n",
         {"scanner"}, {}, "8"},
        {"kestrove-packed", "Summary: Packed without a vendor\nPackager: Jane Packager <jane@example.org>\n",
         {"packed", "altered"}, {"ghost"}, "8"},
        {"kestrove-md5", "Summary: Digests in MD5\n", {"md5-hashed"}, {}, "1"},
    };
    const std::string topdir = (base / "rpmbuild").string();
    std::vector<std::string> packages;
    for (const Recipe& recipe : recipes) {
        const fs::path recipeFile = base / (std::string(recipe.name) + ".recipe");
        std::string install;
        std::string listed;
        for (const std::string& file : recipe.files) {
            const std::string path = (files / file).string();
            install += "install -D -m 0755 " + path + " %{buildroot}" + path + "\n";
            listed += path + "\n";
        }
        for (const std::string& file : recipe.ghosts) {
            const std::string path = (files / file).string();
            install += "install -D -m 0755 " + path + " %{buildroot}" + path + "\n";
            listed += "%ghost " + path + "\n";
        }
        WriteText(recipeFile, std::string("Name: ") + recipe.name +
                                  "\nVersion: 1.0\nRelease: 1\nLicense: MIT\nBuildArch: noarch\n" + recipe.tags +
                                  "\n%description\nA package for tests.\n\n%install\n" + install + "\n%files\n" +
                                  listed);
        if (RunProgram({"rpmbuild", "-bb", "--quiet", "--define", "_topdir " + topdir, "--define",
                        "debug_package %{nil}", "--define", "__os_install_post %{nil}", "--define",
                        std::string("_binary_filedigest_algorithm ") + recipe.digestAlgorithm, recipeFile.string()},
                       log) != 0) {
            return "rpmbuild failed: " + ReadText(log);
        }
        packages.push_back(topdir + "/RPMS/noarch/" + recipe.name + "-1.0-1.noarch.rpm");
    }
    const std::string root = (base / "root").string();
    fs::create_directories(root);
    std::vector<std::string> install{"rpm", "--root", root, "--dbpath", "/db", "-i", "--justdb", "--nodeps",
                                     "--noscripts", "--notriggers"};
    install.insert(install.end(), packages.begin(), packages.end());
    if (RunProgram({"rpm", "--root", root, "--dbpath", "/db", "--initdb"}, log) != 0 || RunProgram(install, log) != 0) {
        return "rpm failed: " + ReadText(log);
    }
    if (!fs::exists(base / "root" / "db")) {
        return "no database at root/db";
    }
    std::fstream altered(files / "altered", std::ios::binary | std::ios::in | std::ios::out);
    char byte = 0;
    altered.seekg(12);
    altered.get(byte);
    altered.seekp(12);
    altered.put(static_cast<char>(byte ^ 1));
    return altered ? std::string() : "files/altered could not be changed";
}

}  // namespace package_fixtures
