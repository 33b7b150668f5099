// SPDX-License-Identifier: GPL-2.0-or-later
// Parsers for the text files of /proc. They work on text already read, so that each
// can be tested on a fixture apart from the file system.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sys::procfs {

// Kernel thread flag in the flags field of /proc/PID/stat.
constexpr std::uint32_t kKernelThreadFlag = 0x00200000;

// The fields of /proc/PID/stat that the process calls use.
struct ProcStat {
    std::uint32_t pid = 0;
    std::string comm;  // as the kernel shows it, without the parentheses
    char state = '?';
    std::uint32_t ppid = 0;
    std::uint32_t flags = 0;
    std::uint64_t utime = 0;   // clock ticks
    std::uint64_t stime = 0;   // clock ticks
    std::uint32_t threads = 0;
    std::uint64_t startTime = 0;  // clock ticks after boot

    bool IsKernelThread() const { return (flags & kKernelThreadFlag) != 0; }
};

// The name may hold blanks and ")" itself, so it ends at the last ")" of the line.
bool ParseStat(std::string_view text, ProcStat& stat);

// The fields of /proc/PID/status that the process calls use.
struct ProcStatus {
    bool hasUid = false;
    std::uint32_t effectiveUid = 0;
    bool hasMemory = false;      // kernel threads and zombies have no Vm lines
    std::uint64_t peakResidentBytes = 0;  // VmHWM
    std::uint64_t residentBytes = 0;      // VmRSS
};

bool ParseStatus(std::string_view text, ProcStatus& status);

// The boot time (btime, seconds since 1970) from /proc/stat; false when absent.
bool ParseBootTime(std::string_view text, std::uint64_t& bootTime);

// What /proc/loadavg tells of the tasks: how many there are and the last id handed
// out. While both stay the same, no process has started or ended.
struct TaskCount {
    std::uint64_t tasks = 0;
    std::uint64_t lastId = 0;
    bool operator==(const TaskCount&) const = default;
};

bool ParseTaskCount(std::string_view text, TaskCount& count);

// /proc/PID/cmdline as ps shows it: arguments joined by blanks. Trailing zeros are
// dropped, as they are padding left by programs that rewrite their arguments.
std::string JoinCommandLine(std::string_view raw);

// The first argument of /proc/PID/cmdline (up to its first zero).
std::string_view FirstArgument(std::string_view raw);

// The modules of a process from /proc/PID/maps: the executable first, then every
// other file mapped with execute permission once, in the order they first appear.
// Files mapped only as data (locale archives, caches, fonts, message catalogues),
// anonymous and special mappings ([heap], [vdso], ...) and shared memory that has no
// file (memfd, System V segments, shared anonymous memory) are no modules.
void CollectModuleFiles(std::string_view maps, std::string_view executable, std::vector<std::string>& files);

// The same from the names of the file mappings with execute permission alone, in
// address order (as the maps file's query call gives them).
void CollectModuleFiles(const std::vector<std::string>& executableMappings, std::string_view executable,
                        std::vector<std::string>& files);

// The part of a path after its last "/".
std::string_view BaseName(std::string_view path);

// The name a process snapshot shows. A kernel thread is "[comm]", as ps shows it. A
// process whose executable is known gets the executable's base name. Otherwise the
// base name of its first argument when the (possibly cut) comm begins it, else comm;
// a process with no arguments at all (a zombie) is "[comm]" too. A process may set its
// comm to nothing: the name is then the first argument's base name, else "[]", never
// empty.
std::string SnapshotName(const ProcStat& stat, bool executableKnown, std::string_view executable,
                         std::string_view rawCommandLine);

// A /proc directory entry that names a process: digits only, a non-zero 32-bit value.
bool ParseProcessId(std::string_view name, std::uint32_t& pid);

}  // namespace sys::procfs
