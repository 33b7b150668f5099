// SPDX-License-Identifier: GPL-2.0-or-later
// The Linux source's processes on a made-up /proc tree: names as ps shows them, the
// details each request asks for, processes and files that vanish, details refused,
// and which files a request opens.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "sources/linux/LinuxSource.h"
#include "sources/linux/procfs/ProcessWalk.h"
#include "sources/linux/system/AccountNames.h"
#include "tests/sources/linux/ProcFsTree.h"

using namespace std::string_literals;
using namespace proc_tree;

namespace {

// Returns a pointer into the given vector, so it is valid only while that vector lives; it is
// nullptr when no entry has the id, and the first match when ids repeat.
const ProcessFacts* Find(const std::vector<ProcessFacts>& processes, std::uint32_t id)
{
    for (const ProcessFacts& process : processes) {
        if (process.id == id) {
            return &process;
        }
    }
    return nullptr;
}

// Widens each byte of the looked-up passwd name to one wide character, so tests compare against
// what this system's passwd database says rather than against a fixed literal.
std::wstring PasswdName(uid_t uid)
{
    std::string name;
    sys::LookUpPasswdName(uid, name);
    return std::wstring(name.begin(), name.end());
}

// SetUp builds a fake /proc under m_tree's root, with one process for each case the tests check,
// and switches the locale; TearDown puts the locale back. Each test then calls Collect, which
// points a fresh source at that root.
class LinuxSourceProcesses : public ::testing::Test {
protected:
    void SetUp() override
    {
        // setlocale returns a pointer to storage that the next call may overwrite, so the current
        // name is copied into a std::string before the locale is changed.
        m_locale = std::setlocale(LC_ALL, nullptr);
        // Command lines are decoded in the program's locale; under C.UTF-8 the --name argument of
        // process 300 decodes to the accented letters the details test expects.
        std::setlocale(LC_ALL, "C.UTF-8");
        // A fatal assert in SetUp ends the test before its body runs, so no test works on an empty
        // root path.
        ASSERT_FALSE(m_tree.Root().empty());
        // Stat gives parent 0, 250 user ticks, 50 kernel ticks and a start at tick 100; Status
        // gives uid 0 with 2048 and 1024 KiB of memory. The maps hold a data mapping marked r--p,
        // [vdso], libc twice, a deleted memfd and a path with a blank, and of these only three
        // modules are expected.
        m_tree.Process("1", Stat("1", "init", 'S', 0, kUserThread, 250, 50, 100), Status(0, true, 2048, 1024),
                       "/sbin/init\0splash\0"s, "/sbin/init",
                       MapsLine("/sbin/init") + MapsLine("/usr/lib/locale/locale-archive", "r--p") +
                           MapsLine("/lib/libc.so.6") + MapsLine("[vdso]") + MapsLine("/lib/libc.so.6") +
                           MapsLine("/memfd:jit (deleted)") + MapsLine("/usr/lib/with space.so"));
        // With an empty cmdline, exe and maps and Status(0, false), it is expected as its stat
        // name in brackets, with no memory and no modules.
        m_tree.Process("2", Stat("2", "kthreadd", 'S', 0, kKernelThread, 0, 3, 1), Status(0, false), "", "", "");
        // The stat name holds ") b (", so it reads right only if the parser takes everything up to
        // the last ')'; the vanishing-process test expects "[a) b (c]". The arguments are the
        // path, a --name argument, an empty one and "x" followed by an invalid byte.
        m_tree.Process("300", Stat("300", "a) b (c", 'S', 1, kUserThread, 7, 8, 5000), Status(65534, true, 100, 90),
                       "/opt/my app/run\0--name=\xc3\xa9t\xc3\xa9\0\0x\xff\0"s, "/opt/my app/run",
                       MapsLine("/opt/my app/run") + MapsLine("/usr/lib/libz.so.1"));
        // State 'Z' with no memory: it is expected as "[defunct]", with no command line and
        // nothing failed.
        m_tree.Process("301", Stat("301", "defunct", 'Z', 1, kUserThread, 1, 1, 6000), Status(1000, false), "", "", "");
        fs::create_directories(m_tree.Root() / "302");  // ended between the listing and the reads
        // Its executable link cannot be read (here: it is no link): the name comes from
        // the arguments, whose first one begins with what stat calls it.
        m_tree.Process("303", Stat("303", "python3", 'S', 1, kUserThread, 1, 1, 7000), Status(4242, true, 8, 8),
                       "/usr/bin/python3.11\0x.py\0"s, "", MapsLine("/usr/bin/python3.11"));
        // "python3.11" begins with stat's "python3", so the expected name is the last path part of
        // the first argument.
        m_tree.Write("303/exe", "not a link");
        // A process that renamed itself: its first argument is not what stat calls it.
        m_tree.Process("304", Stat("304", "sshd", 'S', 1, kUserThread, 1, 1, 7100), Status(0, true, 8, 8),
                       "sshd: root@pts/0\0"s, "", "");
        // With no readable link and an argument that is not taken as its name, it is expected
        // under stat's "sshd".
        m_tree.Write("304/exe", "not a link");
        // "self" and "0abc" are not ids. Both hold a stat file, yet neither appears in the
        // expected list, even though "0abc" begins with a digit.
        m_tree.Write("self/stat", "not a process");
        m_tree.Write("0abc/stat", "not a process");
    }

    // Puts back the locale saved in SetUp, so later tests in the same run see the one they started
    // with.
    void TearDown() override { std::setlocale(LC_ALL, m_locale.c_str()); }

    // Builds a fresh source over the fake root with package sources turned off, forces the process
    // list on and returns a copy of it. The checks are non-fatal, so a failed collect still yields
    // an empty vector and the caller's own asserts report what is missing.
    std::vector<ProcessFacts> Collect(CollectRequest request)
    {
        sys::LinuxSourcePlaces places;
        places.procRoot = m_tree.Root().string();
        places.packages = sys::PackageSources::None();
        sys::CLinuxSource source(places);
        Snapshot snapshot;
        std::ostringstream messages;
        // Set here so that every test gets processes whatever request it passes; only the details
        // asked for differ.
        request.processes = true;
        const CollectResult result = source.Collect(request, snapshot, messages);
        EXPECT_TRUE(result.processes.Ok());
        EXPECT_TRUE(snapshot.processes.has_value());
        return snapshot.processes ? *snapshot.processes : std::vector<ProcessFacts>();
    }

    // Asks for every optional process detail; Collect switches on the process list itself.
    static CollectRequest Everything()
    {
        CollectRequest request;
        request.owner = true;
        request.commandLine = true;
        request.modules = true;
        return request;
    }

    // The locale name saved by SetUp.
    std::string m_locale;
    // The fake /proc tree; its Root() is handed to the source as procRoot.
    CTree m_tree;
};

// 302 is left out because its directory is empty, and "self" and "0abc" because they are not ids;
// the rest come in ascending id order.
TEST_F(LinuxSourceProcesses, ProcessesAreNamedAsPsShowsThemByAscendingId)
{
    // The defaulted == lets the whole vector be compared in one EXPECT_EQ, which prints both sides
    // on failure.
    struct Seen {
        std::uint32_t id;
        std::uint32_t parent;
        std::wstring name;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    // An empty request: names and parents are read even when no detail is asked for.
    for (const ProcessFacts& process : Collect({})) {
        seen.push_back({process.id, process.parentId, process.name});
    }
    // User processes are named by their executable path, and the kernel thread and the zombie by
    // their stat name in brackets. 303 is named by the last path part of its first argument, and
    // 304 by its stat name.
    const std::vector<Seen> expected = {
        {1, 0, L"/sbin/init"},     {2, 0, L"[kthreadd]"}, {300, 1, L"/opt/my app/run"},
        {301, 1, L"[defunct]"},    {303, 1, L"python3.11"}, {304, 1, L"sshd"},
    };
    EXPECT_EQ(seen, expected);
}

TEST_F(LinuxSourceProcesses, DetailsComeAsAskedForInLinuxTerms)
{
    const std::vector<ProcessFacts> processes = Collect(Everything());
    // Clock ticks per second; /proc gives times in ticks, and the expected values turn them into
    // 100-nanosecond units.
    const std::uint64_t hz = static_cast<std::uint64_t>(::sysconf(_SC_CLK_TCK));

    const ProcessFacts* init = Find(processes, 1);
    ASSERT_NE(init, nullptr);
    EXPECT_EQ(init->commandLine, L"/sbin/init splash");
    EXPECT_EQ(init->owner, L"root");  // not "SYSTEM"
    EXPECT_TRUE(init->systemOwner);
    // Seconds times 10,000,000, plus the start tick in 100-nanosecond units: with hz 100, tick 100
    // adds 100 * 10,000,000 / 100 = 10,000,000, one second.
    EXPECT_EQ(init->creationTime, 116444736000000000ull + 1700000000ull * 10000000 + 100ull * 10000000 / hz);
    // 50 ticks: with hz 100 this is 5,000,000 units, half a second.
    EXPECT_EQ(init->kernelTime, 50ull * 10000000 / hz);
    EXPECT_EQ(init->userTime, 250ull * 10000000 / hz);
    // Status gives kilobytes and the facts hold bytes, hence the factor 1024.
    EXPECT_EQ(init->peakWorkingSet, 2048u * 1024);
    EXPECT_EQ(init->workingSet, 1024u * 1024);
    std::vector<std::wstring> modules;
    for (const ModuleFacts& module : init->modules) {
        modules.push_back(module.path);
    }
    // The executable first, each file mapped executable once, no data files.
    EXPECT_EQ(modules, (std::vector<std::wstring>{L"/sbin/init", L"/lib/libc.so.6", L"/usr/lib/with space.so"}));
    EXPECT_EQ(init->ownerRead, Outcome::Ok);
    EXPECT_EQ(init->commandLineRead, Outcome::Ok);
    EXPECT_EQ(init->modulesRead, Outcome::Ok);

    // Blanks between the arguments, the trailing zero dropped, a byte that is no
    // UTF-8 shown as U+FFFD; the owner by its passwd name.
    const ProcessFacts* run = Find(processes, 300);
    ASSERT_NE(run, nullptr);
    // Four arguments joined by blanks put two blanks around the empty third one, and the invalid
    // byte after "x" becomes U+FFFD.
    EXPECT_EQ(run->commandLine, L"/opt/my app/run --name=\u00e9t\u00e9  x\xfffd");
    // Compared with the system's own lookup for 65534 rather than with a literal, so the test
    // holds whatever that uid is called here.
    EXPECT_EQ(run->owner, PasswdName(65534));
    EXPECT_FALSE(run->systemOwner);
    // Its executable and libz, both named in its maps.
    EXPECT_EQ(run->modules.size(), 2u);

    // A uid without a passwd entry has no owner's name, as ps shows only its number.
    const ProcessFacts* python = Find(processes, 303);
    ASSERT_NE(python, nullptr);
    // Compared with the same lookup, so the test holds whether or not this system has an entry for
    // 4242; either way, reading the owner counts as Ok.
    EXPECT_EQ(python->owner, PasswdName(4242));
    EXPECT_EQ(python->ownerRead, Outcome::Ok);
    // The maps name the interpreter, yet with the exe entry not a link the test expects no modules
    // and a Failed read.
    EXPECT_TRUE(python->modules.empty());
    EXPECT_EQ(python->modulesRead, Outcome::Failed);

    // Kernel threads and zombies: no command line, no memory, no modules, and nothing
    // failed; a creation time all the same.
    for (const std::uint32_t id : {2u, 301u}) {
        const ProcessFacts* process = Find(processes, id);
        ASSERT_NE(process, nullptr) << id;
        EXPECT_FALSE(process->commandLine.has_value()) << id;
        EXPECT_EQ(process->commandLineRead, Outcome::Ok) << id;
        // Zero, not unset: for these processes, no memory is itself an answer, unlike a process
        // whose status vanished.
        EXPECT_EQ(process->workingSet, 0u) << id;
        EXPECT_TRUE(process->modules.empty()) << id;
        EXPECT_EQ(process->modulesRead, Outcome::Ok) << id;
        EXPECT_NE(process->creationTime, 0u) << id;
    }
}

TEST_F(LinuxSourceProcesses, DetailsNotAskedForStayEmpty)
{
    const std::vector<ProcessFacts> processes = Collect({});
    const ProcessFacts* init = Find(processes, 1);
    ASSERT_NE(init, nullptr);
    EXPECT_FALSE(init->commandLine.has_value());
    // The owner's name and systemOwner are filled only when asked for, even though status is read
    // anyway for the working set.
    EXPECT_TRUE(init->owner.empty());
    EXPECT_FALSE(init->systemOwner);
    EXPECT_TRUE(init->modules.empty());
    // Always there: times and working set.
    EXPECT_NE(init->creationTime, 0u);
    EXPECT_EQ(init->workingSet, 1024u * 1024);
}

TEST_F(LinuxSourceProcesses, AProcessThatEndsAfterItsStatIsKeptWithWhatWasRead)
{
    // Removing these files from 300 after the tree is built plays a process that ends between the
    // read of its stat and the reads that follow.
    for (const char* file : {"status", "cmdline", "maps", "exe"}) {
        fs::remove(m_tree.Root() / "300" / file);
    }
    const std::vector<ProcessFacts> processes = Collect(Everything());
    EXPECT_EQ(Find(processes, 302), nullptr);  // gone before its stat: left out
    const ProcessFacts* run = Find(processes, 300);
    ASSERT_NE(run, nullptr);
    // With the exe link and cmdline gone, the name falls back to the stat name in brackets.
    EXPECT_EQ(run->name, L"[a) b (c]");
    EXPECT_EQ(run->parentId, 1u);
    EXPECT_NE(run->creationTime, 0u);
    // Unset rather than zero, because the status file was gone; a kernel thread has zero.
    EXPECT_FALSE(run->workingSet.has_value());
    EXPECT_TRUE(run->owner.empty());
    EXPECT_EQ(run->ownerRead, Outcome::Gone);
    EXPECT_FALSE(run->commandLine.has_value());
    EXPECT_EQ(run->commandLineRead, Outcome::Gone);
    EXPECT_TRUE(run->modules.empty());
    EXPECT_EQ(run->modulesRead, Outcome::Gone);

    // Its maps alone gone: the executable stays its first module.
    fs::remove(m_tree.Root() / "1" / "maps");
    const std::vector<ProcessFacts> again = Collect(Everything());
    const ProcessFacts* init = Find(again, 1);
    ASSERT_NE(init, nullptr);
    ASSERT_EQ(init->modules.size(), 1u);
    EXPECT_EQ(init->modules[0].path, L"/sbin/init");
    // The executable came from its link, so it is still a module while the maps read counts as
    // Gone.
    EXPECT_EQ(init->modulesRead, Outcome::Gone);
}

TEST_F(LinuxSourceProcesses, TimesNoKernelGivesDoNotWrapAroundToUnknown)
{
    // The 14th field (user time) and the 22nd (start time) hold UINT64_MAX. Turning them into
    // 100-nanosecond units would overflow, and the test expects the result held at UINT64_MAX
    // rather than wrapped to a small number.
    m_tree.Write("500/stat", "500 (odd) S 1 1 1 0 -1 4194560 0 0 0 0 18446744073709551615 7 0 0 20 0 1 0 "
                             "18446744073709551615 0 0 0\n");
    // Only stat and status exist for 500; an empty request needs no other file.
    m_tree.Write("500/status", Status(0, true, 8, 8));
    const std::vector<ProcessFacts> processes = Collect({});
    const ProcessFacts* odd = Find(processes, 500);
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(odd->creationTime, UINT64_MAX);
    EXPECT_EQ(odd->userTime, UINT64_MAX);
}

TEST_F(LinuxSourceProcesses, ALongCommandLineIsKeptUpToTheMostAndTheCutIsMarked)
{
    // Longer than ps's 128 KiB, kept whole.
    std::string long1 = "/usr/bin/tool";
    // Each pass adds a zero byte and 1000 'a', so 200 passes give 13 + 200 * 1001 = 200,213 bytes.
    // Each zero becomes one blank and all bytes are ASCII, so the decoded line keeps exactly that
    // length.
    while (long1.size() < 200'000) {
        long1 += '\0' + std::string(1000, 'a');
    }
    m_tree.Process("400", Stat("400", "tool", 'S', 1, kUserThread, 1, 1, 8000), Status(0, true, 8, 8), long1,
                   "/usr/bin/tool", "");
    // Longer than the most kept, with a two-byte character across the cut.
    constexpr std::size_t kMost = sys::procfs::CProcessWalk::kMaxCommandLineBytes;
    // "/usr/bin/tool " is 14 bytes, so the 'b' run ends at byte kMost - 2, counting from zero, and
    // the two-byte character takes bytes kMost - 1 and kMost, which the cut after kMost bytes
    // splits. Blanks, not zero bytes, separate words here.
    std::string long2 = "/usr/bin/tool " + std::string(kMost - 15, 'b') + "\xc3\xa9" + std::string(1000, 'c');
    m_tree.Process("401", Stat("401", "tool", 'S', 1, kUserThread, 1, 1, 8000), Status(0, true, 8, 8), long2,
                   "/usr/bin/tool", "");
    CollectRequest request;
    request.commandLine = true;
    const std::vector<ProcessFacts> processes = Collect(request);
    const ProcessFacts* whole = Find(processes, 400);
    ASSERT_NE(whole, nullptr);
    ASSERT_TRUE(whole->commandLine.has_value());
    EXPECT_EQ(whole->commandLine->size(), long1.size());
    EXPECT_NE(whole->commandLine->back(), L'\u2026');
    const ProcessFacts* cut = Find(processes, 401);
    ASSERT_NE(cut, nullptr);
    ASSERT_TRUE(cut->commandLine.has_value());
    // The half character is dropped, not turned into U+FFFD, and U+2026 marks the cut.
    const std::wstring expected = L"/usr/bin/tool " + std::wstring(kMost - 15, L'b') + L"\u2026";
    EXPECT_EQ(*cut->commandLine, expected);
}

// Runs checks in a child that has become nobody; the failures it reports, or empty.
std::string AsNobody(const std::function<std::string()>& checks)
{
    // The child reports through a pipe because checks that fail in a forked child would not reach
    // the parent's test results.
    int report[2];
    if (::pipe(report) != 0) {
        return "no pipe";
    }
    const pid_t child = ::fork();
    // Supplementary groups and the group are dropped before the user, since once the uid is 65534
    // the process may no longer change its groups. Any step failing reports "no setuid", and the
    // checks do not run.
    if (child == 0) {
        ::close(report[0]);
        const std::string failures =
            ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0 ? checks() : "no setuid";
        // _exit leaves without running exit handlers or flushing stdio buffers copied from the
        // parent, which would otherwise run a second time.
        const ssize_t ignored = ::write(report[1], failures.data(), failures.size());
        (void)ignored;
        ::_exit(0);
    }
    ::close(report[1]);
    std::string failures;
    char buffer[512];
    // Reads until end of file or an error, keeping everything the child wrote.
    for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) > 0;) {
        failures.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(report[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child that crashed or exited non-zero adds a note, so the test fails even if the child
    // wrote nothing.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? failures : failures + " (the child failed)";
}

TEST_F(LinuxSourceProcesses, DetailsTheUserMayNotReadAreAccessDeniedAndTheRestIsRead)
{
    // Only root can make files that the source, once running as nobody, cannot read.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to make files that nobody may not read";
    }
    // All permissions minus group and others' write is 0755, so nobody can enter and list the
    // root.
    fs::permissions(m_tree.Root(), fs::perms::all & ~fs::perms::group_write & ~fs::perms::others_write);
    // Mode 0 keeps nobody out of these three files, while stat and the exe link of 300 stay
    // readable.
    for (const char* file : {"cmdline", "status", "maps"}) {
        ::chmod((m_tree.Root() / "300" / file).c_str(), 0);
    }
    const std::string failures = AsNobody([this] {
        std::ostringstream out;
        // Runs in the child as nobody, so the source meets the denied reads itself.
        const std::vector<ProcessFacts> processes = Collect(Everything());
        const ProcessFacts* run = Find(processes, 300);
        if (run == nullptr) {
            return std::string("300 not listed");
        }
        // Each failed check appends its phrase; an empty string means all of them held.
        out << (run->commandLineRead == Outcome::AccessDenied ? "" : "command line not denied; ")
            << (run->ownerRead == Outcome::AccessDenied ? "" : "owner not denied; ")
            << (run->modulesRead == Outcome::AccessDenied ? "" : "modules not denied; ")
            << (run->modules.size() == 1 ? "" : "not the executable alone; ")
            << (run->name == L"/opt/my app/run" ? "" : "no name; ")
            << (run->creationTime != 0 ? "" : "no times; ");
        const ProcessFacts* init = Find(processes, 1);
        // Only 300's files were locked, so init is still read in full.
        out << (init != nullptr && init->owner == L"root" && init->commandLine ? "" : "the others not read; ");
        return out.str();
    });
    EXPECT_EQ(failures, "");
}

TEST(ProcessWalkFiles, EachFactNeedsItsFilesOnly)
{
    using namespace sys::procfs;
    // stat, the exe link and status are read for every process, whatever is asked.
    const unsigned always = kStatFile | kExeLink | kStatusFile;
    EXPECT_EQ(FilesFor({}), always);
    // The owner comes from status, which is read already, so it needs no extra file.
    EXPECT_EQ(FilesFor({.owner = true}), always);
    EXPECT_EQ(FilesFor({.commandLine = true}), always | kCmdlineFile);
    EXPECT_EQ(FilesFor({.modules = true}), always | kMapsFile);
    // Positional initialisers set the request's first three fields, here all true.
    EXPECT_EQ(FilesFor({true, true, true}), always | kCmdlineFile | kMapsFile);
}

// The files of a process directory that a walk opens, as inotify sees them.
std::set<std::string> FilesOpened(const fs::path& directory, const std::function<void()>& walk)
{
    // Non-blocking, so read fails with EAGAIN once the queued events are drained, and the loop
    // below ends instead of waiting.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    std::set<std::string> opened;
    // A marker entry instead of an empty set, so that without inotify the comparison fails visibly
    // rather than look like nothing was opened.
    if (watch < 0 || ::inotify_add_watch(watch, directory.c_str(), IN_OPEN) < 0) {
        opened.insert("<no inotify>");
        return opened;
    }
    // The walk runs in this thread, so its open events are queued before the read below.
    walk();
    // Aligned so that each record's start can be read through an inotify_event pointer.
    alignas(inotify_event) char buffer[8192];
    for (ssize_t got; (got = ::read(watch, buffer, sizeof buffer)) > 0;) {
        for (char* at = buffer; at < buffer + got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            // Only events on entries inside the watched directory carry a name.
            if (event->len > 0) {
                opened.insert(event->name);
            }
            // Each record is the fixed header followed by len bytes of name.
            at += sizeof(inotify_event) + event->len;
        }
    }
    ::close(watch);
    return opened;
}

TEST_F(LinuxSourceProcesses, OnlyTheFilesTheRequestNeedsAreOpened)
{
    using Files = std::set<std::string>;
    // 300 has its exe link, while 304's exe is a plain file, so 304's name must come from cmdline.
    const fs::path run = m_tree.Root() / "300";
    const fs::path renamed = m_tree.Root() / "304";
    CollectRequest owner;
    owner.owner = true;
    CollectRequest commandLine;
    commandLine.commandLine = true;
    CollectRequest modules;
    modules.modules = true;
    // exe never appears among the expected files, though FilesFor always includes its link; only
    // files inotify reports as opened are listed.
    const struct {
        const char* what;
        CollectRequest request;
        fs::path directory;
        Files expected;
    } cases[] = {
        {"nothing asked", {}, run, Files{"stat", "status"}},
        {"owner", owner, run, Files{"stat", "status"}},
        {"command line", commandLine, run, Files{"stat", "status", "cmdline"}},
        {"modules", modules, run, Files{"stat", "status", "maps"}},
        // Without its executable link, a process's name comes from its arguments.
        {"nothing asked, no link", {}, renamed, Files{"stat", "status", "cmdline"}},
    };
    for (const auto& c : cases) {
        // The collect's result is ignored; only the files it opened are compared, as a set, so
        // order and repeated opens do not count.
        EXPECT_EQ(FilesOpened(c.directory, [&] { Collect(c.request); }), c.expected) << c.what;
    }
}

// The source offers exactly one back end, id 1, which is also its default.
TEST(LinuxSource, OneBackEndNamedForWhatItReads)
{
    sys::LinuxSourcePlaces places;
    places.packages = sys::PackageSources::None();
    sys::CLinuxSource source(places);
    const std::vector<BackEnd> backEnds = source.BackEnds();
    ASSERT_EQ(backEnds.size(), 1u);
    EXPECT_EQ(backEnds[0].id, 1);
    EXPECT_EQ(backEnds[0].name, "procfs");
    EXPECT_EQ(backEnds[0].caption, L"Use procfs");
    EXPECT_TRUE(backEnds[0].usable);
    EXPECT_EQ(source.DefaultBackEnd(), 1);
}

TEST(LinuxSource, TheProgramsUserAndProcessInLinuxTerms)
{
    sys::LinuxSourcePlaces places;
    places.packages = sys::PackageSources::None();
    sys::CLinuxSource source(places);
    // The expected name comes from the same passwd lookup; under root it must be "root".
    const std::wstring user = PasswdName(::geteuid());
    EXPECT_EQ(source.UserName(), user);
    if (::geteuid() == 0) {
        EXPECT_EQ(user, L"root");
    }
    Snapshot snapshot;
    // A value left over from before, which the Linux collect must clear.
    snapshot.systemDirectory = L"stale";
    std::ostringstream messages;
    CollectRequest request;
    // With processes off, the snapshot's list stays unset, while the user, process id and back end
    // are still filled.
    request.processes = false;
    source.Collect(request, snapshot, messages);
    EXPECT_EQ(snapshot.user, user);
    EXPECT_EQ(snapshot.ownProcessId, static_cast<std::uint32_t>(::getpid()));
    EXPECT_EQ(snapshot.backEnd, "procfs");
    EXPECT_TRUE(snapshot.systemDirectory.empty());
    EXPECT_FALSE(snapshot.processes.has_value());
}

}  // namespace
