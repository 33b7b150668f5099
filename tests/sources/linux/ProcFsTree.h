// SPDX-License-Identifier: GPL-2.0-or-later
// A made-up /proc tree for the tests of the Linux source: every case of a process's
// files, without depending on what runs on the machine.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace proc_tree {

namespace fs = std::filesystem;

inline std::string Stat(const std::string& pid, const std::string& comm, char state, int ppid, unsigned flags,
                        unsigned utime, unsigned stime, unsigned startTime)
{
    return pid + " (" + comm + ") " + state + " " + std::to_string(ppid) + " 1 1 0 -1 " + std::to_string(flags) +
           " 0 0 0 0 " + std::to_string(utime) + " " + std::to_string(stime) + " 0 0 20 0 1 0 " +
           std::to_string(startTime) + " 0 0 0\n";
}

inline std::string Status(unsigned uid, bool memory, unsigned hwm = 0, unsigned rss = 0)
{
    std::string text = "Name:\tx\nUid:\t" + std::to_string(uid) + "\t" + std::to_string(uid) + "\t" +
                       std::to_string(uid) + "\t" + std::to_string(uid) + "\n";
    if (memory) {
        text += "VmHWM:\t" + std::to_string(hwm) + " kB\nVmRSS:\t" + std::to_string(rss) + " kB\n";
    }
    return text;
}

// A mapping of a file, executable unless said otherwise.
inline std::string MapsLine(const std::string& path, const char* permissions = "r-xp")
{
    static unsigned long address = 0x10000;
    address += 0x1000;
    char line[128];
    std::snprintf(line, sizeof(line), "%lx-%lx %s 00000000 08:01 77 ", address, address + 0x1000, permissions);
    return line + path + "\n";
}

constexpr unsigned kUserThread = 0x400100;
constexpr unsigned kKernelThread = 0x208040;

// A tree in the temporary directory, removed with everything in it.
class CTree {
public:
    CTree()
    {
        char pattern[] = "/tmp/kestrove-proc-XXXXXX";
        if (::mkdtemp(pattern) != nullptr) {
            m_root = pattern;
            Write("stat", "cpu  1 2 3 4\nbtime 1700000000\nprocesses 9\n");
        }
    }
    ~CTree()
    {
        std::error_code ignored;
        if (!m_root.empty()) {
            fs::remove_all(m_root, ignored);
        }
    }
    CTree(const CTree&) = delete;
    CTree& operator=(const CTree&) = delete;

    const fs::path& Root() const { return m_root; }

    void Write(const fs::path& relative, const std::string& text)
    {
        fs::create_directories((m_root / relative).parent_path());
        std::ofstream(m_root / relative, std::ios::binary | std::ios::trunc) << text;
    }

    // A process directory; an empty exe leaves the link out, as for a process whose
    // executable link is gone.
    void Process(const std::string& pid, const std::string& stat, const std::string& status,
                 const std::string& cmdline, const std::string& exe, const std::string& maps)
    {
        fs::create_directories(m_root / pid);
        Write(fs::path(pid) / "stat", stat);
        Write(fs::path(pid) / "status", status);
        Write(fs::path(pid) / "cmdline", cmdline);
        Write(fs::path(pid) / "maps", maps);
        if (!exe.empty()) {
            fs::create_symlink(exe, m_root / pid / "exe");  // dangling is fine: only read as a link
        }
    }

private:
    fs::path m_root;
};

}  // namespace proc_tree
