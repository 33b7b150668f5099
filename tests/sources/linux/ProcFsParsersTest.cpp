// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sources/linux/procfs/ProcFsParsers.h"

using namespace std::string_literals;
using sys::procfs::ProcStat;
using sys::procfs::ProcStatus;

namespace {

// A stat line with the given name; the other fields are fixed and recognisable.
std::string StatLine(const std::string& pid, const std::string& name, const std::string& flags = "4194560")
{
    // Fields after the name follow the kernel's order, so the test's values can be read back by
    // position: state S, parent 77, flags as given, utime 345 and stime 67 as the 14th and 15th
    // fields, 3 threads as the 20th and start time 987654 as the 22nd. The default flags are a
    // value that IsKernelThread must report false for.
    return pid + " (" + name + ") S 77 12 12 0 -1 " + flags +
           " 100 0 0 0 345 67 0 0 20 0 3 0 987654 1000 10 18446744073709551615 0 0 0 0 0 0 0 0 0 0 0 0 17 1 0 0 0 0 0\n";
}

// Each name holds characters that would mislead a parser stopping at the first ')' or at blanks.
// For "x) S 1 2 3 (", such a parser would read comm as "x" and take 'S', 1, 2 as state, parent and
// group, so every check below would fail.
TEST(ProcFsStat, NameIsTakenUpToTheLastParenthesis)
{
    // Only the name varies; every other field comes from StatLine's fixed values.
    struct Case {
        std::string name;
    } cases[] = {{"sleep"}, {"a b c"}, {"x) S 1 2 3 ("}, {"))"}, {"("}, {""}, {"tab\there"}};
    for (const Case& c : cases) {
        ProcStat stat;
        ASSERT_TRUE(sys::procfs::ParseStat(StatLine("4321", c.name), stat)) << c.name;
        EXPECT_EQ(stat.pid, 4321u) << c.name;
        EXPECT_EQ(stat.comm, c.name);
        EXPECT_EQ(stat.state, 'S') << c.name;
        EXPECT_EQ(stat.ppid, 77u) << c.name;
        EXPECT_EQ(stat.utime, 345u) << c.name;
        EXPECT_EQ(stat.stime, 67u) << c.name;
        EXPECT_EQ(stat.threads, 3u) << c.name;
        EXPECT_EQ(stat.startTime, 987654u) << c.name;
        EXPECT_FALSE(stat.IsKernelThread()) << c.name;
    }
}

// This flags value, unlike StatLine's default, makes IsKernelThread true; comm is still read
// normally.
TEST(ProcFsStat, KernelThreadFlag)
{
    ProcStat stat;
    ASSERT_TRUE(sys::procfs::ParseStat(StatLine("2", "kthreadd", "2129984"), stat));
    EXPECT_TRUE(stat.IsKernelThread());
    EXPECT_EQ(stat.comm, "kthreadd");
}

// Each text must be refused, and pid and comm must keep the values set before the call. So
// ParseStat may write into the record only after the whole line has parsed.
TEST(ProcFsStat, DamagedTextIsRejectedAndLeavesTheRecordAlone)
{
    // A 40-character prefix of this line ends among the fault counters, before utime, so the line
    // is cut mid-record.
    const std::string full = StatLine("55", "cat");
    const std::string damaged[] = {
        "",
        "55 (cat",                                  // no closing parenthesis
        "55 cat) S 1",                              // no opening one
        full.substr(0, 40),                         // cut short while being read
        "x5 (cat) S 77 12 12 0 -1 0 1 0 0 0 3 4 0 0 20 0 1 0 99 0 0",  // bad pid
        "55 (cat) S -7 12 12 0 -1 0 1 0 0 0 3 4 0 0 20 0 1 0 99 0 0",  // bad parent
        "55 (cat) SS 7 12 12 0 -1 0 1 0 0 0 3 4 0 0 20 0 1 0 99 0 0",  // bad state
    };
    for (const std::string& text : damaged) {
        ProcStat stat;
        stat.pid = 9;
        stat.comm = "previous";
        EXPECT_FALSE(sys::procfs::ParseStat(text, stat)) << text;
        EXPECT_EQ(stat.pid, 9u) << text;
        EXPECT_EQ(stat.comm, "previous") << text;
    }
}

// The Uid line holds real, effective, saved and filesystem ids; the second, 1001, is the effective
// one. VmHWM gives the peak and VmRSS the resident size, both in kB: 904 kB becomes 904 * 1024 =
// 925696 bytes.
TEST(ProcFsStatus, EffectiveUidAndMemory)
{
    const std::string text =
        "Name:\tsleep\nUmask:\t0022\nState:\tS (sleeping)\nTgid:\t812\nPid:\t812\nPPid:\t1\n"
        "Uid:\t1000\t1001\t1002\t1003\nGid:\t100\t100\t100\t100\n"
        "VmPeak:\t    8000 kB\nVmSize:\t    7000 kB\nVmHWM:\t     904 kB\nVmRSS:\t     896 kB\n"
        "Threads:\t1\n";
    ProcStatus status;
    ASSERT_TRUE(sys::procfs::ParseStatus(text, status));
    EXPECT_TRUE(status.hasUid);
    EXPECT_EQ(status.effectiveUid, 1001u);
    EXPECT_TRUE(status.hasMemory);
    EXPECT_EQ(status.peakResidentBytes, 904u * 1024);
    EXPECT_EQ(status.residentBytes, 896u * 1024);
}

// The parse still succeeds because a Uid line is present; without Vm lines, hasMemory stays false
// and both byte counts stay zero.
TEST(ProcFsStatus, KernelThreadHasNoMemoryLines)
{
    const std::string text = "Name:\tkthreadd\nState:\tS (sleeping)\nUid:\t0\t0\t0\t0\nThreads:\t1\n";
    ProcStatus status;
    ASSERT_TRUE(sys::procfs::ParseStatus(text, status));
    EXPECT_EQ(status.effectiveUid, 0u);
    EXPECT_FALSE(status.hasMemory);
    EXPECT_EQ(status.peakResidentBytes, 0u);
    EXPECT_EQ(status.residentBytes, 0u);
}

// The key must start its line: a process may be named after one.
TEST(ProcFsStatus, AKeyInsideAnotherLineIsNotThatLine)
{
    // The Name line carries text that looks like "Uid:" and "VmRSS:" after its tab. Matching keys
    // anywhere would yield uid 7 and 1 kB instead of 1001 and 896 kB.
    const std::string text =
        "Name:\tUid:\t7\t7\t7\t7 VmRSS:\t1 kB\nUmask:\t0022\nUid:\t1000\t1001\t1002\t1003\n"
        "VmHWM:\t     904 kB\nVmRSS:\t     896 kB\n";
    ProcStatus status;
    ASSERT_TRUE(sys::procfs::ParseStatus(text, status));
    EXPECT_EQ(status.effectiveUid, 1001u);
    EXPECT_EQ(status.residentBytes, 896u * 1024);
    // Only a name that holds the key: no owner.
    EXPECT_FALSE(sys::procfs::ParseStatus("Name:\tUid:\t7\t7\t7\t7\nState:\tS\n", status));
}

// Lookup must not depend on line order: VmRSS comes first here and Uid near the end, yet all
// values are found.
TEST(ProcFsStatus, KeysInAnotherOrderThanTheKernelsAreFoundToo)
{
    const std::string text = "VmRSS:\t  12 kB\nName:\tx\nVmHWM:\t  20 kB\nUid:\t5\t6\t7\t8\nThreads:\t1\n";
    ProcStatus status;
    ASSERT_TRUE(sys::procfs::ParseStatus(text, status));
    EXPECT_EQ(status.effectiveUid, 6u);
    EXPECT_TRUE(status.hasMemory);
    EXPECT_EQ(status.peakResidentBytes, 20u * 1024);
    EXPECT_EQ(status.residentBytes, 12u * 1024);
}

// Each of these fails: no Uid line, empty text, a Uid with only one value and so no effective id,
// and a Uid whose second value is not a number.
TEST(ProcFsStatus, WithoutUidOrWithABadOneItFails)
{
    for (const std::string& text : {"Name:\tx\nVmRSS:\t 4 kB\n"s, ""s, "Uid:\t1000\n"s, "Uid:\t1 x 2 3\n"s}) {
        ProcStatus status;
        EXPECT_FALSE(sys::procfs::ParseStatus(text, status)) << text;
    }
}

// The key must be "btime" followed by its value: "btimex" is another key, and a non-numeric value
// fails. The last two calls only check the result, not what happens to boot.
TEST(ProcFsBootTime, FoundAmongTheOtherLines)
{
    std::uint64_t boot = 0;
    EXPECT_TRUE(sys::procfs::ParseBootTime("cpu  1 2 3\nintr 5\nctxt 9\nbtime 1700000123\nprocesses 7\n", boot));
    EXPECT_EQ(boot, 1700000123u);
    EXPECT_FALSE(sys::procfs::ParseBootTime("cpu  1 2 3\nbtimex 5\n", boot));
    EXPECT_FALSE(sys::procfs::ParseBootTime("btime soon\n", boot));
}

// The loadavg line's fourth field is running/total and its fifth the last id given out; only the
// total, 1141, and the last id, 33710, are kept. A missing slash, missing number, missing last
// field or non-numeric last field fails and leaves count as it was.
TEST(ProcFsTaskCount, AllTasksAndTheLastIdOrNothingFromAMalformedLine)
{
    sys::procfs::TaskCount count;
    EXPECT_TRUE(sys::procfs::ParseTaskCount("0.52 0.58 0.59 3/1141 33710\n", count));
    EXPECT_EQ(count, (sys::procfs::TaskCount{1141, 33710}));
    for (const char* bad : {"", "0.52 0.58 0.59 3-1141 33710\n", "0.52 0.58 0.59 3/ 33710\n",
                            "0.52 0.58 0.59 3/1141\n", "0.52 0.58 0.59 3/1141 337x0\n"}) {
        EXPECT_FALSE(sys::procfs::ParseTaskCount(bad, count)) << bad;
        EXPECT_EQ(count, (sys::procfs::TaskCount{1141, 33710})) << "left as it was: " << bad;
    }
}

// Arguments are separated by NUL bytes. Trailing NULs are dropped, but an empty argument between
// two others still adds its blank.
TEST(ProcFsCommandLine, ArgumentsJoinedByBlanks)
{
    // Each raw string is split into "sleep\0" and "300\0": written together, \0 followed by 300
    // would be read as one octal escape, not a NUL and the digits.
    struct Case {
        std::string raw;
        std::string joined;
    } cases[] = {
        {"sleep\0" "300\0"s, "sleep 300"},
        {"a\0\0b\0"s, "a  b"},                         // an empty argument stays a blank
        {"prog\0with blank\0\xc3\xa9t\xc3\xa9\0"s, "prog with blank \xc3\xa9t\xc3\xa9"},
        {"no-terminator"s, "no-terminator"},
        {"server: worker process\0\0\0\0\0\0"s, "server: worker process"},  // rewritten, padded
        {""s, ""},
        {"\0"s, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sys::procfs::JoinCommandLine(c.raw), c.joined);
    }
    // FirstArgument stops at the first NUL, so later arguments are dropped.
    EXPECT_EQ(sys::procfs::FirstArgument("/usr/bin/python3\0x.py\0"s), "/usr/bin/python3");
    EXPECT_EQ(sys::procfs::FirstArgument(""), "");
}

// Expected: the executable first, then each file that has an executable mapping, in the order of
// its first executable mapping. libz's read-only mapping comes earliest, but it is listed after
// the replaced library because its first r-x line comes later. Paths with blanks and a "
// (deleted)" suffix are kept whole.
TEST(ProcFsMaps, ModulesAreTheExecutableThenEachFileMappedExecutableOnce)
{
    // A process as a desktop program looks: its data files (locale archive, gconv
    // cache, a font, a message catalogue) are mapped too, but never executable, and a
    // JIT's memfd and anonymous shared memory are executable but no files.
    const std::string maps =
        "55d0bf000000-55d0bf002000 r--p 00000000 08:01 1234                       /usr/lib/libz.so.1\n"
        "55d0c0100000-55d0c0104000 r--p 00000000 08:01 1111                       /usr/bin/my tool\n"
        "55d0c0104000-55d0c0108000 r-xp 00004000 08:01 1111                       /usr/bin/my tool\n"
        "55d0c1000000-55d0c1021000 rw-p 00000000 00:00 0                          [heap]\n"
        "7e0000000000-7e0000300000 r--p 00000000 08:01 5555                       /usr/lib/locale/locale-archive\n"
        "7e0000400000-7e0000407000 r--s 00000000 08:01 5556                       /usr/lib/x86_64-linux-gnu/gconv/gconv-modules.cache\n"
        "7e0000500000-7e0000520000 r--s 00000000 08:01 5557                       /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf\n"
        "7e0000600000-7e0000604000 r--p 00000000 08:01 5558                       /usr/share/locale/de/LC_MESSAGES/coreutils.mo\n"
        "7e0000700000-7e0000710000 r-xs 00000000 00:01 77                         /memfd:jit-code (deleted)\n"
        "7e0000710000-7e0000720000 rw-s 00000000 00:01 77                         /memfd:jit-code (deleted)\n"
        "7e0000800000-7e0000801000 r-xs 00000000 00:01 78                         /dev/zero (deleted)\n"
        "7e0000900000-7e0000901000 r-xs 00000000 00:01 79                         /SYSV00001234 (deleted)\n"
        "7f0000000000-7f0000028000 r--p 00000000 08:01 2222                       /usr/lib/x86_64-linux-gnu/libc.so.6\n"
        "7f0000028000-7f000019d000 r-xp 00028000 08:01 2222                       /usr/lib/x86_64-linux-gnu/libc.so.6\n"
        "7f00001a0000-7f00001a4000 rw-p 00000000 00:00 0 \n"
        "7f00001b0000-7f00001b1000 r-xp 00000000 08:01 3333                       /tmp/replaced lib.so (deleted)\n"
        "7f00001c0000-7f00001c1000 rw-p 00000000 00:00 0                          [anon:glibc]\n"
        "7f00001d0000-7f00001d2000 r-xp 00002000 08:01 1234                       /usr/lib/libz.so.1\n"
        "7f00001e0000-7f00001e2000 r-xp 00000000 08:01 1234                       /usr/lib/libz.so.1\n"
        "7ffd00000000-7ffd00021000 rw-p 00000000 00:00 0                          [stack]\n"
        "7ffd00100000-7ffd00102000 r-xp 00000000 00:00 0                          [vdso]\n"
        "7ffd00200000-7ffd00201000 r-xp 00000000 08:01 4444 /lib64/ld-linux-x86-64.so.2";  // no final newline
    // A prior entry checks that the output vector is replaced, not appended to.
    std::vector<std::string> files = {"left over"};
    // The executable appears in the maps too, yet must not be listed twice.
    sys::procfs::CollectModuleFiles(maps, "/usr/bin/my tool", files);
    const std::vector<std::string> expected = {"/usr/bin/my tool", "/usr/lib/x86_64-linux-gnu/libc.so.6",
                                               "/tmp/replaced lib.so (deleted)", "/usr/lib/libz.so.1",
                                               "/lib64/ld-linux-x86-64.so.2"};
    EXPECT_EQ(files, expected);

    // With no mappings, the executable passed in is still the only entry.
    sys::procfs::CollectModuleFiles("", "/bin/true", files);
    EXPECT_EQ(files, std::vector<std::string>{"/bin/true"});
}

// Every tenth library, the executable, an earlier library and the library just added are repeated.
// None may appear a second time.
TEST(ProcFsModules, ALongListStillHoldsEachFileOnceInOrderOfFirstMapping)
{
    // Files mapped again after many others: before, at and past the length where the
    // list is looked up through a set instead of one by one.
    std::vector<std::string> mappings;
    std::vector<std::string> expected = {"/usr/bin/big"};
    for (int i = 0; i < 70; ++i) {
        mappings.push_back("/usr/lib/lib" + std::to_string(i) + ".so");
        expected.push_back(mappings.back());
        if (i % 10 == 9) {
            mappings.push_back("/usr/bin/big");
            mappings.push_back("/usr/lib/lib" + std::to_string(i / 2) + ".so");
            // After the two pushes, size - 3 is the library added in this pass: for i = 9, lib9
            // again after big and lib4.
            mappings.push_back(mappings[mappings.size() - 3]);
        }
    }
    // Expected: the executable plus 70 distinct libraries, 71 entries.
    std::vector<std::string> files;
    sys::procfs::CollectModuleFiles(mappings, "/usr/bin/big", files);
    EXPECT_EQ(files, expected);
}

// Kernel threads get comm in brackets. When the executable is known, its base name wins over comm,
// which the kernel cuts to 15 characters.
TEST(ProcFsSnapshotName, AsPsShowsIt)
{
    ProcStat user;
    user.comm = "systemd-journal";  // cut to 15 characters by the kernel
    ProcStat unnamed;  // a process may set its comm to nothing (PR_SET_NAME)
    ProcStat thread;
    thread.comm = "kworker/0:1-events";
    thread.flags = sys::procfs::kKernelThreadFlag;
    struct Case {
        const ProcStat* stat;
        bool known;
        std::string executable;
        std::string cmdline;
        std::string name;
    } cases[] = {
        {&thread, false, "", "", "[kworker/0:1-events]"},
        {&user, true, "/usr/lib/systemd/systemd-journald", "/usr/lib/systemd/systemd-journald\0"s,
         "systemd-journald"},
        // Executable not readable: the first argument's base name when comm begins it.
        {&user, false, "", "/usr/lib/systemd/systemd-journald\0--x\0"s, "systemd-journald"},
        // ... else comm, as for a process that rewrote its arguments.
        {&user, false, "", "journal: worker\0\0"s, "systemd-journal"},
        // No arguments at all: a zombie, shown in brackets.
        {&user, false, "", "", "[systemd-journal]"},
        // No comm: the first argument's base name; with none either, never an empty name.
        {&unnamed, false, "", "/usr/bin/agent\0"s, "agent"},
        {&unnamed, false, "", "/usr/bin/\0x\0"s, "[]"},
        {&unnamed, false, "", "", "[]"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sys::procfs::SnapshotName(*c.stat, c.known, c.executable, c.cmdline), c.name);
    }
}

// Only a positive decimal without a leading zero that fits in 32 bits is a process id. Names such
// as "self" and "thread-self", "0", "01" and a number past 4294967295 are refused.
TEST(ProcFsProcessId, OnlyProcessDirectories)
{
    struct Case {
        std::string name;
        bool ok;
        std::uint32_t pid;
    } cases[] = {{"1", true, 1},        {"4194304", true, 4194304}, {"0", false, 0},   {"self", false, 0},
                 {"12a", false, 0},     {"", false, 0},             {"01", false, 0},  {"99999999999", false, 0},
                 {"thread-self", false, 0}};
    for (const Case& c : cases) {
        std::uint32_t pid = 0;
        EXPECT_EQ(sys::procfs::ParseProcessId(c.name, pid), c.ok) << c.name;
        // pid is checked only on success; on failure the call gives no promise about it.
        if (c.ok) {
            EXPECT_EQ(pid, c.pid);
        }
    }
}

}  // namespace
