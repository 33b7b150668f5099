// SPDX-License-Identifier: GPL-2.0-or-later
// The process calls on a made-up /proc tree: every case of a process's files, including
// ones that vanish between two calls, without depending on what runs on the machine.
#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "sources/linux/system/AccountNames.h"
#include "platform/linux/LinuxCore.h"
#include "platform/linux/LinuxProcesses.h"
#include "platform/linux/LinuxSystem.h"

using namespace std::string_literals;
namespace fs = std::filesystem;

namespace {

// The access rights requested by every open in these tests.
constexpr DWORD kQuery = PROCESS_QUERY_INFORMATION | PROCESS_VM_READ;

// Builds a /proc/<pid>/stat line. The fixed fields fill the layout so that flags, utime, stime and
// starttime land in their standard positions; comm is wrapped in parentheses, so a comm like "a) b
// (c" tests how the name is delimited.
std::string Stat(const std::string& pid, const std::string& comm, char state, int ppid, unsigned flags,
                 unsigned utime, unsigned stime, unsigned startTime)
{
    return pid + " (" + comm + ") " + state + " " + std::to_string(ppid) + " 1 1 0 -1 " + std::to_string(flags) +
           " 0 0 0 0 " + std::to_string(utime) + " " + std::to_string(stime) + " 0 0 20 0 1 0 " +
           std::to_string(startTime) + " 0 0 0\n";
}

// The four Uid fields are all the same uid. With memory false there are no VmHWM or VmRSS lines,
// as for a kernel thread or a zombie. Values are in kB, and the tests expect them times 1024.
std::string Status(unsigned uid, bool memory, unsigned hwm = 0, unsigned rss = 0)
{
    std::string text = "Name:\tx\nUid:\t" + std::to_string(uid) + "\t" + std::to_string(uid) + "\t" +
                       std::to_string(uid) + "\t" + std::to_string(uid) + "\n";
    if (memory) {
        text += "VmHWM:\t" + std::to_string(hwm) + " kB\nVmRSS:\t" + std::to_string(rss) + " kB\n";
    }
    return text;
}

// A mapping of a file, executable unless said otherwise.
std::string MapsLine(const std::string& path, const char* permissions = "r-xp")
{
    // The static counter advances 0x1000 per call over the whole run, so every mapping line gets
    // its own range. Offset, device and inode are the same on all lines.
    static unsigned long address = 0x10000;
    address += 0x1000;
    char line[128];
    std::snprintf(line, sizeof(line), "%lx-%lx %s 00000000 08:01 77 ", address, address + 0x1000, permissions);
    // The path is appended after the snprintf, so a long path is not cut to the buffer and its
    // spaces are kept.
    return line + path + "\n";
}

class LinuxProcessesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // C.UTF-8 makes the UTF-8 bytes in the command lines decode to the expected wide
        // characters.
        m_locale = std::setlocale(LC_ALL, nullptr);
        std::setlocale(LC_ALL, "C.UTF-8");
        // The directory is named by the test process id, and a leftover from an earlier run is
        // removed first.
        m_root = fs::temp_directory_path() / ("kestrove-proc-" + std::to_string(::getpid()));
        fs::remove_all(m_root);
        fs::create_directories(m_root);
        // btime gives the boot time in seconds; the creation time check adds a start time to it.
        Write("stat", "cpu  1 2 3 4\nbtime 1700000000\nprocesses 9\n");
        // Neither "self" nor "0abc" is made only of digits, and neither appears among the listed
        // ids.
        fs::create_directories(m_root / "self");
        fs::create_directories(m_root / "0abc");

        // The "s literal keeps the embedded NULs that separate command-line arguments. The
        // locale-archive mapping is not executable (r--p) and must not show up as a module.
        Process("1", Stat("1", "init", 'S', 0, 0x400100, 250, 50, 100), Status(0, true, 2048, 1024),
                "/sbin/init\0splash\0"s, "/sbin/init",
                MapsLine("/sbin/init") + MapsLine("/usr/lib/locale/locale-archive", "r--p") +
                    MapsLine("/lib/libc.so.6") + MapsLine("/usr/lib/with space.so"));
        // A kernel thread: empty command line, no exe link, empty maps, no memory lines.
        Process("2", Stat("2", "kthreadd", 'S', 0, 0x208040, 0, 3, 1), Status(0, false), "", "", "");
        // Process 300's maps hold its executable, then 300 libraries, each followed by an
        // anonymous mapping. m_longModules records the expected module order (301 names), which
        // leaves out the anonymous entries.
        std::string maps = MapsLine("/opt/my app/run");
        for (int i = 0; i < 300; ++i) {
            maps += MapsLine("/usr/lib/lib" + std::to_string(i) + ".so") + MapsLine("[anon:x]");
        }
        m_longModules.push_back("/opt/my app/run");
        for (int i = 0; i < 300; ++i) {
            m_longModules.push_back("/usr/lib/lib" + std::to_string(i) + ".so");
        }
        // Process 300's command line has an argument with UTF-8, an empty argument and an invalid
        // byte. It is expected back as "/opt/my app/run --name=été  x\xfffd": arguments are joined
        // by single spaces, the empty one makes two spaces, and the bad byte becomes U+FFFD.
        Process("300", Stat("300", "a) b (c", 'S', 1, 0x400100, 7, 8, 5000), Status(65534, true, 100, 90),
                "/opt/my app/run\0--name=\xc3\xa9t\xc3\xa9\0\0x\xff\0"s, "/opt/my app/run", maps);
        // State 'Z' makes 301 a zombie: stat and status exist, but there is no command line,
        // executable or maps.
        Process("301", Stat("301", "defunct", 'Z', 1, 0x400100, 1, 1, 6000), Status(1000, false), "", "", "");
        fs::create_directories(m_root / "302");  // ended between the listing and the reads
        // An empty exe argument means no exe link, so 303 has a command line but no readable
        // executable.
        Process("303", Stat("303", "python3", 'S', 1, 0x400100, 1, 1, 7000), Status(1000, true, 8, 8),
                "python3\0x.py\0"s, "", MapsLine("/usr/bin/python3.11"));

        // The clock lambda reads m_now on each call, so a test moves time by adding milliseconds
        // to m_now.
        m_core = std::make_unique<sys::CLinuxCore>(m_system);
        m_processes =
            std::make_unique<sys::CLinuxProcesses>(m_system, *m_core, m_root.string(), [this] { return m_now; });
    }

    void TearDown() override
    {
        // The processes object is reset before its tree is removed.
        m_processes.reset();
        fs::remove_all(m_root);
        std::setlocale(LC_ALL, m_locale.c_str());
    }

    void Write(const fs::path& relative, const std::string& text)
    {
        // Binary mode writes NULs and other bytes as they are. The temporary stream is closed at
        // the end of the statement, so the file is complete before the next read.
        std::ofstream(m_root / relative, std::ios::binary) << text;
    }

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

    DWORD LastError() { return m_system.GetLastError(); }

    HANDLE Open(DWORD pid)
    {
        // The last error is cleared first, so an error checked after a failed open comes from that
        // open.
        m_system.SetLastError(0);
        return m_processes->OpenProcess(kQuery, FALSE, pid);
    }

    // The command line, read the way the engine reads it.
    std::wstring CommandLine(HANDLE process, bool& present)
    {
        present = false;
        std::uint8_t basic[24] = {};
        ULONG length = 0;
        // The 24-byte buffer has the 32-bit basic-information layout: the process environment
        // block's address is at offset 4 and the parent id at offset 20.
        if (m_processes->NtQueryInformationProcess(process, ProcessBasicInformation, basic, 24, &length) != 0) {
            return L"<query failed>";
        }
        ADDRESS32 block = 0;
        std::memcpy(&block, basic + 4, 4);
        // Every process is presented as a 32-bit one, so a 64-bit caller learns the
        // same block as its WOW64 information.
        ULONG_PTR wow64 = 0;
        // The WOW64 query must return the same address that the basic query put at offset 4.
        if (m_processes->NtQueryInformationProcess(process, ProcessWow64Information, &wow64, sizeof(wow64), &length) !=
                0 ||
            wow64 != block) {
            return L"<not presented as a 32-bit process>";
        }
        // In the 32-bit environment block, the process-parameters pointer is at offset 16. Only
        // the byte count is checked: zero means the block could not be read, and present stays
        // false.
        std::uint8_t environment[20];
        SIZE_T got = 0;
        m_processes->ReadProcessMemory(process, reinterpret_cast<LPCVOID>(std::uintptr_t{block}), environment, 20, &got);
        if (got == 0) {
            return L"";
        }
        ADDRESS32 parameters = 0;
        std::memcpy(&parameters, environment + 16, 4);
        // The first 72 bytes of the 32-bit process parameters end with the command-line string:
        // its maximum length at 66 and its buffer address at 68.
        std::uint8_t fields[72];
        if (!m_processes->ReadProcessMemory(process, reinterpret_cast<LPCVOID>(std::uintptr_t{parameters}), fields,
                                            72, &got)) {
            return L"";
        }
        std::uint16_t maximum = 0;
        ADDRESS32 text = 0;
        std::memcpy(&maximum, fields + 66, 2);
        std::memcpy(&text, fields + 68, 4);
        // The read covers the maximum length, so decoding stops at the first zero unit rather than
        // at a stored length.
        std::vector<std::uint8_t> bytes(maximum);
        m_processes->ReadProcessMemory(process, reinterpret_cast<LPCVOID>(std::uintptr_t{text}), bytes.data(),
                                       bytes.size(), &got);
        if (got == 0) {
            return L"";
        }
        std::wstring result;
        // Pairs of bytes are decoded as little-endian UTF-16 units; an odd trailing byte is
        // dropped.
        for (std::size_t i = 0; i + 1 < got; i += 2) {
            const wchar_t unit = static_cast<wchar_t>(bytes[i] | bytes[i + 1] << 8);
            if (unit == 0) {
                break;
            }
            result.push_back(unit);
        }
        // present is set only after the text itself was read, so a failure at any earlier step
        // leaves it false.
        present = true;
        return result;
    }

    std::wstring Owner(HANDLE process)
    {
        HANDLE token = nullptr;
        if (!m_processes->OpenProcessToken(process, TOKEN_READ, &token)) {
            return L"<no token>";
        }
        DWORD needed = 0;
        std::uint8_t small[4];
        // The first call is the usual size query: a 4-byte buffer fails with
        // ERROR_INSUFFICIENT_BUFFER and sets needed.
        EXPECT_FALSE(m_processes->GetTokenInformation(token, TokenUser, small, sizeof(small), &needed));
        EXPECT_EQ(LastError(), ERROR_INSUFFICIENT_BUFFER);
        std::vector<std::uint8_t> info(needed);
        EXPECT_TRUE(m_processes->GetTokenInformation(token, TokenUser, info.data(), needed, &needed));
        TOKEN_USER user{};
        // The SID pointer inside TOKEN_USER points into info, which stays alive until the lookup
        // below is done.
        std::memcpy(&user, info.data(), sizeof(user));
        wchar_t name[256];
        wchar_t domain[255];
        DWORD nameSize = 256;
        DWORD domainSize = 255;
        SID_NAME_USE use{};
        std::wstring result = L"<not mapped>";
        if (m_processes->LookupAccountSidW(nullptr, user.User.Sid, name, &nameSize, domain, &domainSize, &use)) {
            result = name;
            // On success the name size excludes the terminator.
            EXPECT_EQ(nameSize, result.size());
        }
        EXPECT_TRUE(m_processes->CloseHandle(token));
        return result;
    }

    std::string m_locale;
    fs::path m_root;
    sys::CLinuxSystem m_system;  // only for the calling thread's last error
    std::unique_ptr<sys::CLinuxCore> m_core;
    std::unique_ptr<sys::CLinuxProcesses> m_processes;
    std::vector<std::string> m_longModules;
    std::uint64_t m_now = 1'000'000;  // the processes' clock, in milliseconds
};

// The ids are sorted by number: 300 comes after 2 even though "300" sorts before "2" as text. 302
// is listed even though its directory is empty.
TEST_F(LinuxProcessesTest, EnumProcessesListsProcessDirectoriesInAscendingOrder)
{
    DWORD ids[16] = {};
    DWORD bytes = 0;
    ASSERT_TRUE(m_processes->EnumProcesses(ids, sizeof(ids), &bytes));
    ASSERT_EQ(bytes, 6 * sizeof(DWORD));
    const std::vector<DWORD> expected = {1, 2, 300, 301, 302, 303};
    EXPECT_EQ(std::vector<DWORD>(ids, ids + 6), expected);

    // A list that does not fit fills the whole buffer.
    DWORD few[3] = {};
    // A buffer too small for the list still succeeds: it is filled with the lowest ids, and bytes
    // equals the buffer size.
    ASSERT_TRUE(m_processes->EnumProcesses(few, sizeof(few), &bytes));
    EXPECT_EQ(bytes, sizeof(few));
    EXPECT_EQ(std::vector<DWORD>(few, few + 3), (std::vector<DWORD>{1, 2, 300}));

    // A null pointer for the returned size fails with ERROR_INVALID_PARAMETER.
    EXPECT_FALSE(m_processes->EnumProcesses(ids, sizeof(ids), nullptr));
    EXPECT_EQ(LastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(LinuxProcessesTest, ARetryAfterAFilledBufferListsAgainOnlyWhenTheTasksChangedOrTheMomentPassed)
{
    const auto list = [this](DWORD* ids, DWORD bytes) {
        DWORD returned = 0;
        EXPECT_TRUE(m_processes->EnumProcesses(ids, bytes, &returned));
        return std::vector<DWORD>(ids, ids + returned / sizeof(DWORD));
    };
    // The fourth loadavg field is running/total tasks and the fifth is the last pid created; the
    // code treats the pair as the task count.
    const auto tasks = [this](const char* counts) { Write("loadavg", std::string("0.05 0.10 0.20 ") + counts + "\n"); };
    DWORD few[2] = {};
    DWORD ids[16] = {};
    std::vector<DWORD> all = {1, 2, 300, 301, 302, 303};
    // A directory added behind the task count's back stands for the list the retry is
    // answered from: a retry that lists again sees it.
    const auto addBehindTheCount = [this](const std::string& pid) {
        Process(pid, Stat(pid, "late", 'S', 1, 0x400100, 1, 1, 9000), Status(0, false), "", "", "");
    };

    tasks("1/90 303");
    // Two slots are filled, which leaves the retry pending.
    EXPECT_EQ(list(few, sizeof(few)), (std::vector<DWORD>{1, 2}));
    addBehindTheCount("400");
    m_now += 100;
    // Only 100 ms later with the task count unchanged, the full-size retry is answered from the
    // earlier reading, so process 400 is missing.
    EXPECT_EQ(list(ids, sizeof(ids)), all) << "the retry within the moment, the count unchanged";
    all.push_back(400);
    // After an answer that fitted, the next call lists the directory again and sees 400.
    EXPECT_EQ(list(ids, sizeof(ids)), all) << "after an answer that fitted";

    const struct {
        const char* what;
        const char* counts;  // after the first call
        std::uint64_t later;  // milliseconds
    } cases[] = {
        {"a process started", "1/91 401", 1},
        {"a process ended", "1/89 303", 1},
        {"one ended and one started", "1/90 402", 1},
        {"the moment passed", "1/90 303", 101},
        {"no task count", "", 1},
    };
    // Each case adds one new id from 500 up, and expects the retry to list it.
    DWORD pid = 500;
    for (const auto& c : cases) {
        tasks("1/90 303");
        EXPECT_EQ(list(few, sizeof(few)), (std::vector<DWORD>{1, 2})) << c.what;
        addBehindTheCount(std::to_string(pid));
        all.push_back(pid++);
        // An empty counts string removes loadavg entirely.
        if (*c.counts == '\0') {
            fs::remove(m_root / "loadavg");
        } else {
            tasks(c.counts);
        }
        m_now += c.later;
        // In every case the retry lists again: the total changed, the last pid changed with the
        // same total (90 with 303 becomes 90 with 402), 101 ms passed, or there was no count to
        // compare.
        EXPECT_EQ(list(ids, sizeof(ids)), all) << c.what;
    }
}

TEST_F(LinuxProcessesTest, ProcessSnapshotNamesAsPsShowsThem)
{
    HANDLE snapshot = m_processes->CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    ASSERT_NE(snapshot, INVALID_HANDLE_VALUE);
    struct Seen {
        DWORD pid;
        DWORD parent;
        std::wstring name;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    // The walk runs First, then Next, until a call returns false.
    for (BOOL more = m_processes->Process32FirstW(snapshot, &entry); more;
         more = m_processes->Process32NextW(snapshot, &entry)) {
        EXPECT_EQ(entry.th32ModuleID, 0u);
        seen.push_back({entry.th32ProcessID, entry.th32ParentProcessID, entry.szExeFile});
    }
    // The end of the walk is reported as ERROR_NO_MORE_FILES.
    EXPECT_EQ(LastError(), ERROR_NO_MORE_FILES);
    // 302, with no files, is left out. Names follow ps: the executable's base name, the first
    // command-line word for 303 (which has no exe link), and the comm in brackets for the kernel
    // thread and the zombie.
    const std::vector<Seen> expected = {
        {1, 0, L"init"}, {2, 0, L"[kthreadd]"}, {300, 1, L"run"}, {301, 1, L"[defunct]"}, {303, 1, L"python3"}};
    EXPECT_EQ(seen, expected);

    // A record of the wrong size is refused.
    entry.dwSize = sizeof(entry) - 4;
    // The record size is checked before any entry is returned, and a wrong size fails with
    // ERROR_BAD_LENGTH.
    EXPECT_FALSE(m_processes->Process32FirstW(snapshot, &entry));
    EXPECT_EQ(LastError(), ERROR_BAD_LENGTH);
    EXPECT_TRUE(m_processes->CloseHandle(snapshot));
    // OpenHandles counts live handles, so it returns to zero once every handle is closed.
    EXPECT_EQ(m_processes->OpenHandles(), 0u);
}

// A missing id, id 0 and an empty directory all fail with ERROR_INVALID_PARAMETER. A kernel
// thread, a zombie and a process without an executable all open.
TEST_F(LinuxProcessesTest, OpenFailsForNoProcessAndSucceedsForKernelThreadsAndZombies)
{
    struct Case {
        DWORD pid;
        bool opens;
        DWORD error;
    } cases[] = {{0, false, ERROR_INVALID_PARAMETER},   {999, false, ERROR_INVALID_PARAMETER},
                 {302, false, ERROR_INVALID_PARAMETER}, {2, true, 0},
                 {301, true, 0},                        {303, true, 0}};
    for (const Case& c : cases) {
        HANDLE process = Open(c.pid);
        // A failed open returns nullptr, not INVALID_HANDLE_VALUE.
        EXPECT_EQ(process != nullptr, c.opens) << c.pid;
        if (process != nullptr) {
            EXPECT_TRUE(m_processes->CloseHandle(process));
        } else {
            EXPECT_EQ(LastError(), c.error) << c.pid;
        }
    }
    EXPECT_EQ(m_processes->OpenHandles(), 0u);
}

TEST_F(LinuxProcessesTest, DetailsOfAnOpenProcess)
{
    HANDLE process = Open(300);
    ASSERT_NE(process, nullptr);
    bool present = false;
    EXPECT_EQ(CommandLine(process, present), L"/opt/my app/run --name=\u00e9t\u00e9  x\xfffd");
    EXPECT_TRUE(present);

    std::string nobody;
    // If 65534 has no passwd entry, the name stays empty and the owner is expected to be "<not
    // mapped>".
    sys::LookUpPasswdName(65534, nobody);
    EXPECT_EQ(Owner(process), nobody.empty() ? L"<not mapped>" : std::wstring(nobody.begin(), nobody.end()));

    PROCESS_MEMORY_COUNTERS counters{};
    ASSERT_TRUE(m_processes->GetProcessMemoryInfo(process, &counters, sizeof(counters)));
    // VmHWM 100 kB becomes 102400 bytes; VmRSS 90 kB becomes 92160.
    EXPECT_EQ(counters.PeakWorkingSetSize, 100u * 1024);
    EXPECT_EQ(counters.WorkingSetSize, 90u * 1024);
    EXPECT_TRUE(m_processes->CloseHandle(process));

    process = Open(1);
    ASSERT_NE(process, nullptr);
    // Process 1's uid 0 maps to "SYSTEM".
    EXPECT_EQ(Owner(process), L"SYSTEM");
    FILETIME creation{}, exit{}, kernel{}, user{};
    ASSERT_TRUE(m_processes->GetProcessTimes(process, &creation, &exit, &kernel, &user));
    const auto value = [](FILETIME t) { return std::uint64_t{t.dwHighDateTime} << 32 | t.dwLowDateTime; };
    const std::uint64_t hz = static_cast<std::uint64_t>(::sysconf(_SC_CLK_TCK));
    // FILETIME counts 100 ns units from 1601, and the constant is 1970 in those units. Boot
    // seconds are added, then start ticks converted at hz: at 100 Hz, 100 ticks add 10,000,000,
    // one second.
    EXPECT_EQ(value(creation), 116444736000000000ull + 1700000000ull * 10000000 + 100ull * 10000000 / hz);
    EXPECT_EQ(value(exit), 0u);
    // stime 50 and utime 250 ticks become kernel and user time; at 100 Hz that is 5,000,000 and
    // 25,000,000.
    EXPECT_EQ(value(kernel), 50ull * 10000000 / hz);
    EXPECT_EQ(value(user), 250ull * 10000000 / hz);
    EXPECT_TRUE(m_processes->CloseHandle(process));

    // A kernel thread: no command line, no memory of its own.
    process = Open(2);
    ASSERT_NE(process, nullptr);
    EXPECT_EQ(CommandLine(process, present), L"");
    EXPECT_FALSE(present);
    // The field is preset to 77 to show that a successful call for a kernel thread really writes
    // 0.
    counters.WorkingSetSize = 77;
    EXPECT_TRUE(m_processes->GetProcessMemoryInfo(process, &counters, sizeof(counters)));
    EXPECT_EQ(counters.WorkingSetSize, 0u);
    EXPECT_TRUE(m_processes->CloseHandle(process));
    EXPECT_EQ(m_processes->OpenHandles(), 0u);
}

TEST_F(LinuxProcessesTest, ModuleHandlesExecutableFirstEachFileOnce)
{
    HANDLE process = Open(300);
    ASSERT_NE(process, nullptr);
    HMODULE first = nullptr;
    DWORD needed = 0;
    // A one-handle buffer still succeeds and sets needed to the whole list: 301 handles, the
    // executable first, each file once, anonymous mappings left out.
    ASSERT_TRUE(m_processes->KestroveModules(process, &first, sizeof(first), &needed));
    ASSERT_EQ(needed, m_longModules.size() * sizeof(HMODULE));
    std::vector<HMODULE> handles(m_longModules.size());
    ASSERT_TRUE(m_processes->KestroveModules(process, handles.data(), needed, &needed));
    EXPECT_EQ(handles.front(), first);
    EXPECT_TRUE(m_processes->CloseHandle(process));

    // Each module through a handle of its own, as the PSAPI module walk reads them.
    for (std::size_t i = 0; i < handles.size(); ++i) {
        HANDLE again = Open(300);
        ASSERT_NE(again, nullptr);
        wchar_t name[256];
        const DWORD length = m_processes->GetModuleFileNameExW(again, handles[i], name, 256);
        EXPECT_EQ(std::wstring(name, length), std::wstring(m_longModules[i].begin(), m_longModules[i].end()));
        EXPECT_TRUE(m_processes->CloseHandle(again));
    }

    process = Open(300);
    wchar_t name[256];
    // A module value one past the list is refused with ERROR_INVALID_HANDLE.
    EXPECT_EQ(m_processes->GetModuleFileNameExW(process, reinterpret_cast<HMODULE>(handles.size() + 1), name, 256), 0u);
    EXPECT_EQ(LastError(), ERROR_INVALID_HANDLE);
    // Cut to the buffer and terminated.
    EXPECT_EQ(m_processes->GetModuleFileNameExW(process, first, name, 5), 4u);
    EXPECT_EQ(std::wstring(name), L"/opt");
    EXPECT_TRUE(m_processes->CloseHandle(process));

    // No executable: no modules (kernel thread, zombie, unreadable executable).
    for (DWORD pid : {2u, 301u, 303u}) {
        process = Open(pid);
        ASSERT_NE(process, nullptr);
        EXPECT_FALSE(m_processes->KestroveModules(process, &first, sizeof(first), &needed)) << pid;
        EXPECT_EQ(LastError(), ERROR_PARTIAL_COPY) << pid;
        EXPECT_EQ(m_processes->GetModuleFileNameExW(process, nullptr, name, 256), 0u) << pid;
        EXPECT_TRUE(m_processes->CloseHandle(process));
    }
    EXPECT_EQ(m_processes->OpenHandles(), 0u);
}

TEST_F(LinuxProcessesTest, ModuleSnapshotReadsMapsOnlyPastTheExecutable)
{
    // The module snapshot of process 1: the first entry is the executable, with its base name in
    // szModule and module id 1.
    HANDLE snapshot = m_processes->CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, 1);
    ASSERT_NE(snapshot, INVALID_HANDLE_VALUE);
    MODULEENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    ASSERT_TRUE(m_processes->Module32FirstW(snapshot, &entry));
    EXPECT_EQ(std::wstring(entry.szExePath), L"/sbin/init");
    EXPECT_EQ(std::wstring(entry.szModule), L"init");
    EXPECT_EQ(entry.th32ModuleID, 1u);
    EXPECT_EQ(entry.th32ProcessID, 1u);
    std::vector<std::wstring> rest;
    while (m_processes->Module32NextW(snapshot, &entry)) {
        rest.push_back(entry.szExePath);
    }
    // The maps are read past the executable: the non-executable locale archive is dropped and the
    // path with a space is kept whole.
    EXPECT_EQ(rest, (std::vector<std::wstring>{L"/lib/libc.so.6", L"/usr/lib/with space.so"}));
    EXPECT_TRUE(m_processes->CloseHandle(snapshot));

    // The first module needs nothing but the executable: a process without maps
    // still has it, and the walk ends after it. (Looked at afresh: a moment later.)
    fs::remove(m_root / "1" / "maps");
    // 101 ms is past the moment during which earlier reads are reused, so the missing maps file is
    // noticed.
    m_now += 101;
    snapshot = m_processes->CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, 1);
    ASSERT_NE(snapshot, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(m_processes->Module32FirstW(snapshot, &entry));
    EXPECT_EQ(std::wstring(entry.szExePath), L"/sbin/init");
    // Without maps, the walk ends after the executable.
    EXPECT_FALSE(m_processes->Module32NextW(snapshot, &entry));
    EXPECT_TRUE(m_processes->CloseHandle(snapshot));

    // Where there is no executable, the failure is ERROR_PARTIAL_COPY; where there is no process,
    // it is ERROR_INVALID_PARAMETER. Snapshots signal failure with INVALID_HANDLE_VALUE.
    struct Case {
        DWORD pid;
        DWORD error;
    } failing[] = {{2, ERROR_PARTIAL_COPY}, {301, ERROR_PARTIAL_COPY}, {302, ERROR_INVALID_PARAMETER},
                   {999, ERROR_INVALID_PARAMETER}};
    for (const Case& c : failing) {
        EXPECT_EQ(m_processes->CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, c.pid), INVALID_HANDLE_VALUE) << c.pid;
        EXPECT_EQ(LastError(), c.error) << c.pid;
    }
    EXPECT_EQ(m_processes->OpenHandles(), 0u);
}

TEST_F(LinuxProcessesTest, FilesVanishingAfterTheOpenGiveFailuresForWhatWasNotReadYet)
{
    // The process ends right after the open, which read its stat: its times stand as
    // read then, everything else is gone with it.
    HANDLE process = Open(300);
    ASSERT_NE(process, nullptr);
    for (const char* file : {"stat", "status", "cmdline", "maps", "exe"}) {
        fs::remove(m_root / "300" / file);
    }
    FILETIME creation{}, exit{}, kernel{}, user{};
    EXPECT_TRUE(m_processes->GetProcessTimes(process, &creation, &exit, &kernel, &user));
    // stime 8 at 100 Hz is 800,000, which fits in the low word, so the high word is zero.
    EXPECT_EQ(kernel.dwLowDateTime, 8ull * 10000000 / static_cast<std::uint64_t>(::sysconf(_SC_CLK_TCK)));
    bool present = true;
    EXPECT_EQ(CommandLine(process, present), L"");
    EXPECT_FALSE(present);
    PROCESS_MEMORY_COUNTERS counters{};
    // With status gone, the memory query fails with ERROR_INVALID_PARAMETER.
    EXPECT_FALSE(m_processes->GetProcessMemoryInfo(process, &counters, sizeof(counters)));
    EXPECT_EQ(LastError(), ERROR_INVALID_PARAMETER);
    HANDLE token = nullptr;
    EXPECT_FALSE(m_processes->OpenProcessToken(process, TOKEN_READ, &token));
    HMODULE module = nullptr;
    DWORD needed = 0;
    EXPECT_FALSE(m_processes->KestroveModules(process, &module, sizeof(module), &needed));
    EXPECT_TRUE(m_processes->CloseHandle(process));

    // Opened again a moment later: gone.
    m_now += 101;
    // 101 ms later nothing read at the open is reused, so the open fails.
    EXPECT_EQ(Open(300), nullptr);
    EXPECT_EQ(LastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(m_processes->OpenHandles(), 0u);
}

TEST_F(LinuxProcessesTest, OneStepOfAWalkReadsEachFileOnceForAllItsCalls)
{
    // The snapshot step, the module snapshot and the open of one process, one right
    // after the other, make one record: they see the files as first read, even when
    // the files change in between. A moment later they are read anew.
    HANDLE snapshot = m_processes->CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    ASSERT_NE(snapshot, INVALID_HANDLE_VALUE);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    ASSERT_TRUE(m_processes->Process32FirstW(snapshot, &entry));
    ASSERT_TRUE(m_processes->Process32NextW(snapshot, &entry));
    ASSERT_TRUE(m_processes->Process32NextW(snapshot, &entry));
    // The snapshot order is 1, 2, 300, so the third step is 300.
    ASSERT_EQ(entry.th32ProcessID, 300u);
    EXPECT_EQ(entry.th32ParentProcessID, 1u);

    const auto change = [this] {
        Write(fs::path("300") / "stat", Stat("300", "run", 'S', 7, 0x400100, 70, 80, 5000));
        Write(fs::path("300") / "status", Status(0, true, 1, 1));
        Write(fs::path("300") / "cmdline", "/opt/other\0"s);
        Write(fs::path("300") / "maps", MapsLine("/opt/other"));
        fs::remove(m_root / "300" / "exe");
        fs::create_symlink("/opt/other", m_root / "300" / "exe");
    };
    const auto look = [this](std::wstring& executable, std::uint64_t& userTicks, DWORD& parent,
                             std::wstring& commandLine) {
        HANDLE modules = m_processes->CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, 300);
        ASSERT_NE(modules, INVALID_HANDLE_VALUE);
        MODULEENTRY32W module{};
        module.dwSize = sizeof(module);
        ASSERT_TRUE(m_processes->Module32FirstW(modules, &module));
        executable = module.szExePath;
        EXPECT_TRUE(m_processes->CloseHandle(modules));
        HANDLE process = Open(300);
        ASSERT_NE(process, nullptr);
        FILETIME t[4];
        ASSERT_TRUE(m_processes->GetProcessTimes(process, &t[0], &t[1], &t[2], &t[3]));
        // Converts the user time back to ticks: units times hz over 10^7. At 100 Hz, 700,000 units
        // give 7.
        userTicks = (std::uint64_t{t[3].dwHighDateTime} << 32 | t[3].dwLowDateTime) *
                    static_cast<std::uint64_t>(::sysconf(_SC_CLK_TCK)) / 10000000;
        std::uint8_t basic[24] = {};
        ULONG length = 0;
        ASSERT_EQ(m_processes->NtQueryInformationProcess(process, ProcessBasicInformation, basic, 24, &length), 0);
        // Offset 20 holds the parent id in the 32-bit basic-information layout.
        std::memcpy(&parent, basic + 20, 4);
        bool present = false;
        commandLine = CommandLine(process, present);
        EXPECT_TRUE(m_processes->CloseHandle(process));
    };
    change();
    std::wstring executable;
    std::uint64_t userTicks = 0;
    DWORD parent = 0;
    std::wstring commandLine;
    look(executable, userTicks, parent, commandLine);
    // Within the moment the executable, utime 7 and parent 1 still come from the snapshot step's
    // reading, despite the rewritten files.
    EXPECT_EQ(executable, L"/opt/my app/run");
    EXPECT_EQ(userTicks, 7u);
    EXPECT_EQ(parent, 1u);
    // Not read by the snapshot step (the executable was known): read now.
    EXPECT_EQ(commandLine, L"/opt/other");

    // Past the moment, every file is read anew: the new executable, utime 70 and parent 7.
    m_now += 101;
    look(executable, userTicks, parent, commandLine);
    EXPECT_EQ(executable, L"/opt/other");
    EXPECT_EQ(userTicks, 70u);
    EXPECT_EQ(parent, 7u);
    EXPECT_TRUE(m_processes->CloseHandle(snapshot));
    EXPECT_EQ(m_processes->OpenHandles(), 0u);
}

TEST_F(LinuxProcessesTest, ANewProcessWithTheSameIdDoesNotGetTheOldOnesModules)
{
    HANDLE process = Open(1);
    ASSERT_NE(process, nullptr);
    std::vector<HMODULE> handles(8);
    DWORD needed = 0;
    // Eight slots are enough for process 1's executable and its two executable libraries.
    ASSERT_TRUE(m_processes->KestroveModules(process, handles.data(), 8 * sizeof(HMODULE), &needed));
    EXPECT_TRUE(m_processes->CloseHandle(process));

    // Process 1 ends (its directory empties, as /proc shows a process that ended) and
    // a new one takes its id before the module names are read. Ids come back only
    // after the whole range has been used, so that is never within a moment.
    fs::rename(m_root / "1", m_root / "old-1");
    for (const char* file : {"exe", "stat", "status", "cmdline", "maps"}) {
        fs::remove(m_root / "old-1" / file);
    }
    // 150 ms is past the moment, so the next open reads the new process 1.
    m_now += 150;
    Process("1", Stat("1", "newer", 'S', 0, 0x400100, 1, 1, 99999), Status(0, true, 1, 1), "newer\0"s, "/bin/newer",
            MapsLine("/bin/newer") + MapsLine("/lib/other.so"));
    process = Open(1);
    ASSERT_NE(process, nullptr);
    wchar_t name[256];
    // The module handle is resolved against the module list of the process now open: handles[1]
    // names the new process's second module, /lib/other.so.
    ASSERT_GT(m_processes->GetModuleFileNameExW(process, handles[1], name, 256), 0u);
    EXPECT_EQ(std::wstring(name), L"/lib/other.so");
    EXPECT_TRUE(m_processes->CloseHandle(process));
}

TEST_F(LinuxProcessesTest, AReadLaterThanTheOpenReadsOnlyTheProcessThatWasOpened)
{
    const auto workingSet = [this](HANDLE process) -> std::optional<SIZE_T> {
        PROCESS_MEMORY_COUNTERS counters{};
        if (!m_processes->GetProcessMemoryInfo(process, &counters, sizeof(counters))) {
            return std::nullopt;
        }
        return counters.WorkingSetSize;
    };
    // Read later than the reads in a row after the open: the process is still the one
    // opened (the same start time), and is read.
    HANDLE same = Open(300);
    ASSERT_NE(same, nullptr);
    // 11 ms after the open, the read checks the start time again. 5000 is unchanged, so the
    // working set is read.
    m_now += 11;
    EXPECT_EQ(workingSet(same), std::optional<SIZE_T>(90 * 1024));
    EXPECT_TRUE(m_processes->CloseHandle(same));

    // Process 303 ends after its open and a new one takes its id: a later read finds
    // another start time and fails as for a process that ended, and so does every
    // read after it.
    m_now += 200;
    HANDLE old = Open(303);
    ASSERT_NE(old, nullptr);
    fs::remove_all(m_root / "303");
    // The new 303 has start time 99999, not 7000, so reads through the old handle see another
    // process.
    Process("303", Stat("303", "python3", 'S', 1, 0x400100, 1, 1, 99999), Status(1000, true, 64, 64),
            "python3\0y.py\0"s, "", MapsLine("/usr/bin/python3.11"));
    m_now += 11;
    EXPECT_EQ(workingSet(old), std::nullopt);
    EXPECT_EQ(LastError(), ERROR_INVALID_PARAMETER);
    bool present = true;
    EXPECT_EQ(CommandLine(old, present), L"");
    // After one read fails, the command-line read through the same handle fails too.
    EXPECT_FALSE(present);
    EXPECT_TRUE(m_processes->CloseHandle(old));

    // Opened afresh, it is the new process.
    m_now += 200;
    HANDLE fresh = Open(303);
    ASSERT_NE(fresh, nullptr);
    m_now += 11;
    EXPECT_EQ(workingSet(fresh), std::optional<SIZE_T>(64 * 1024));
    // A command line without an exe link is still read, with arguments joined by a space.
    EXPECT_EQ(CommandLine(fresh, present), L"python3 y.py");
    EXPECT_TRUE(m_processes->CloseHandle(fresh));
}

TEST_F(LinuxProcessesTest, AnExecutableReadOfAMomentAgoServesForOneHundredMillisecondsOnly)
{
    const auto executable = [this] {
        HANDLE process = Open(1);
        EXPECT_NE(process, nullptr);
        wchar_t name[256] = {};
        m_processes->GetModuleFileNameExW(process, nullptr, name, 256);
        EXPECT_TRUE(m_processes->CloseHandle(process));
        return std::wstring(name);
    };
    EXPECT_EQ(executable(), L"/sbin/init");
    // The link changes in the same directory: only a new read sees it.
    fs::remove(m_root / "1" / "exe");
    fs::create_symlink("/sbin/replaced", m_root / "1" / "exe");
    m_now += 100;
    // At exactly 100 ms the earlier read of the link is still used.
    EXPECT_EQ(executable(), L"/sbin/init");
    m_now += 1;
    // One more millisecond and the link is read again.
    EXPECT_EQ(executable(), L"/sbin/replaced");
}

TEST_F(LinuxProcessesTest, HandlesAreCheckedForKindAndLife)
{
    HANDLE process = Open(1);
    ASSERT_NE(process, nullptr);
    HANDLE token = nullptr;
    ASSERT_TRUE(m_processes->OpenProcessToken(process, TOKEN_READ, &token));
    FILETIME t[4];
    // A token handle given where a process handle is expected fails with ERROR_INVALID_HANDLE.
    EXPECT_FALSE(m_processes->GetProcessTimes(token, &t[0], &t[1], &t[2], &t[3]));
    EXPECT_EQ(LastError(), ERROR_INVALID_HANDLE);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    // A process handle given where a snapshot is expected fails the same way.
    EXPECT_FALSE(m_processes->Process32FirstW(process, &entry));
    EXPECT_EQ(LastError(), ERROR_INVALID_HANDLE);
    int notAHandle = 0;
    // A pointer that was never returned as a handle, INVALID_HANDLE_VALUE and nullptr are not
    // closed.
    EXPECT_FALSE(m_processes->CloseHandle(&notAHandle));
    EXPECT_FALSE(m_processes->CloseHandle(INVALID_HANDLE_VALUE));
    EXPECT_FALSE(m_processes->CloseHandle(nullptr));
    // Only the process and its token are open.
    EXPECT_EQ(m_processes->OpenHandles(), 2u);
    EXPECT_TRUE(m_processes->CloseHandle(token));
    EXPECT_TRUE(m_processes->CloseHandle(process));
    // Closing twice fails, and the closed handle is no longer accepted by other calls.
    EXPECT_FALSE(m_processes->CloseHandle(process));
    EXPECT_EQ(LastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(m_processes->GetProcessTimes(process, &t[0], &t[1], &t[2], &t[3]));
    EXPECT_EQ(m_processes->OpenHandles(), 0u);
}

TEST_F(LinuxProcessesTest, AClosedProcessHandleStaysClosedWhileNewOnesAreOpened)
{
    HANDLE old = Open(1);
    ASSERT_NE(old, nullptr);
    ASSERT_TRUE(m_processes->CloseHandle(old));
    // Each new handle's object is freed again before the next, so the allocator
    // hands the same memory round, the closed handle's among it.
    FILETIME t[4];
    for (int i = 0; i < 32; ++i) {
        // Opens alternate between processes 1 and 300. Each fresh handle must differ from the
        // closed one and work, while the closed one keeps failing.
        HANDLE fresh = Open(i % 2 == 0 ? 1 : 300);
        ASSERT_NE(fresh, nullptr);
        EXPECT_NE(fresh, old);
        EXPECT_FALSE(m_processes->GetProcessTimes(old, &t[0], &t[1], &t[2], &t[3]));
        EXPECT_EQ(LastError(), ERROR_INVALID_HANDLE);
        EXPECT_TRUE(m_processes->GetProcessTimes(fresh, &t[0], &t[1], &t[2], &t[3]));
        EXPECT_TRUE(m_processes->CloseHandle(fresh));
    }
    EXPECT_FALSE(m_processes->CloseHandle(old));
    EXPECT_EQ(m_processes->OpenHandles(), 0u);
}

}  // namespace
