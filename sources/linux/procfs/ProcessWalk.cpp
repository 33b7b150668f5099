// SPDX-License-Identifier: GPL-2.0-or-later
#include "sources/linux/procfs/ProcessWalk.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "sources/linux/system/DirectoryStream.h"

namespace sys::procfs {

namespace {

constexpr std::uint64_t kHundredNsPerSecond = 10'000'000;
// From 1601-01-01 to 1970-01-01 in 100 ns units.
constexpr std::uint64_t kEpochOffset = 116'444'736'000'000'000;

// stat and status are far smaller.
constexpr std::size_t kSmallFile = 1u << 16;

Outcome OutcomeOf(ProcResult result)
{
    switch (result) {
    case ProcResult::Ok:
        return Outcome::Ok;
    case ProcResult::Gone:
        return Outcome::Gone;
    case ProcResult::Denied:
        return Outcome::AccessDenied;
    case ProcResult::NoResources:
    case ProcResult::Failed:
        break;
    }
    return Outcome::Failed;
}

// A zombie (or a process being reaped) has no memory, executable or arguments left.
bool IsZombie(const ProcStat& stat)
{
    return stat.state == 'Z' || stat.state == 'X';
}

// Cuts a command line that fills the most kept at a character's start, so that its
// last character is whole, and marks the cut.
void CutCommandLine(std::string& joined)
{
    std::size_t end = CProcessWalk::kMaxCommandLineBytes;
    // Back to the start of a UTF-8 sequence the cut would split.
    for (int back = 0; back < 3 && end > 0 && (static_cast<unsigned char>(joined[end]) & 0xC0) == 0x80; ++back) {
        --end;
    }
    joined.resize(end);
    joined += "\xe2\x80\xa6";  // "…"
}

}  // namespace

unsigned FilesFor(const ProcessRequest& request)
{
    // What every listing shows: parent, times (stat), the name (exe), the working set
    // (status); the rest as asked.
    unsigned files = kStatFile | kExeLink | kStatusFile;
    if (request.commandLine) {
        files |= kCmdlineFile;
    }
    if (request.modules) {
        files |= kMapsFile;
    }
    return files;
}

CProcessWalk::CProcessWalk(std::string procRoot, CLocaleCodePage& codePage, CAccountNames& accounts)
    : m_procRoot(std::move(procRoot)), m_codePage(codePage), m_accounts(accounts)
{
    const long ticks = ::sysconf(_SC_CLK_TCK);
    if (ticks > 0) {
        m_ticksPerSecond = static_cast<std::uint64_t>(ticks);
    }
}

void CProcessWalk::ReadBootTime()
{
    std::uint64_t bootSeconds = 0;
    if (ReadFileAt(m_procFd.Get(), "stat", m_buffer) == ProcResult::Ok && ParseBootTime(m_buffer, bootSeconds) &&
        bootSeconds < (UINT64_MAX - kEpochOffset) / kHundredNsPerSecond) {
        m_bootTime100ns = kEpochOffset + bootSeconds * kHundredNsPerSecond;
        return;
    }
    // Without btime, the clocks tell it: now less the time since boot. A creation time
    // is never left 0, which would say the times are unknown.
    timespec now{};
    timespec sinceBoot{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    ::clock_gettime(CLOCK_BOOTTIME, &sinceBoot);
    const auto hundreds = [](const timespec& t) {
        return static_cast<std::uint64_t>(t.tv_sec) * kHundredNsPerSecond + static_cast<std::uint64_t>(t.tv_nsec) / 100;
    };
    const std::uint64_t realNow = hundreds(now);
    const std::uint64_t booted = hundreds(sinceBoot);
    m_bootTime100ns = kEpochOffset + (realNow > booted ? realNow - booted : 0);
}

std::uint64_t CProcessWalk::ToFileTime(std::uint64_t ticks, std::uint64_t offset) const
{
    // A count no kernel gives stays the largest time rather than wrapping to a small one.
    std::uint64_t value = 0;
    if (__builtin_mul_overflow(ticks / m_ticksPerSecond, kHundredNsPerSecond, &value) ||
        __builtin_add_overflow(value, ticks % m_ticksPerSecond * kHundredNsPerSecond / m_ticksPerSecond, &value) ||
        __builtin_add_overflow(value, offset, &value)) {
        return UINT64_MAX;
    }
    return value;
}

std::uint64_t CProcessWalk::CreationTime(std::uint64_t ticks) const
{
    return ToFileTime(ticks, m_bootTime100ns);
}

const char* CProcessWalk::PathOf(const char* file)
{
    std::strcpy(m_pathFile, file);  // at most "cmdline": 10 + 1 + 8 bytes
    return m_path;
}

ReadResult CProcessWalk::Walk(const ProcessRequest& request, CFileTexts* texts, std::vector<ProcessFacts>& processes)
{
    processes.clear();
    m_procFd.Reset(::open(m_procRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!m_procFd.Valid()) {
        return ReadResult::Of(errno == EACCES || errno == EPERM ? Outcome::AccessDenied : Outcome::Failed, errno);
    }
    // A stream of its own: it reads from its descriptor's position.
    CDirectoryStream directory(::fdopendir(::dup(m_procFd.Get())));
    if (!directory) {
        return ReadResult::Of(Outcome::Failed, errno);
    }
    m_ids.clear();
    while (const dirent* entry = ::readdir(directory.get())) {
        std::uint32_t pid = 0;
        if (ParseProcessId(entry->d_name, pid)) {
            m_ids.push_back(pid);
        }
    }
    directory.reset();
    std::sort(m_ids.begin(), m_ids.end());
    ReadBootTime();

    processes.reserve(m_ids.size());
    for (const std::uint32_t pid : m_ids) {
        processes.emplace_back();
        if (!ReadProcess(pid, request, texts, processes.back())) {
            processes.pop_back();
        }
    }
    return ReadResult::Success();
}

bool CProcessWalk::ReadProcess(std::uint32_t pid, const ProcessRequest& request, CFileTexts* texts,
                               ProcessFacts& facts)
{
    char* const idEnd = std::to_chars(m_path, m_path + 10, pid).ptr;
    *idEnd = '/';
    m_pathFile = idEnd + 1;

    ProcStat stat;
    if (ReadFileAt(m_procFd.Get(), PathOf("stat"), m_buffer, kSmallFile, ReadEnd::ShortRead) != ProcResult::Ok ||
        !ParseStat(m_buffer, stat)) {
        return false;  // ended before it could be read: not in the listing
    }
    facts.id = pid;
    facts.parentId = stat.ppid;
    facts.creationTime = CreationTime(stat.startTime);
    facts.kernelTime = ToFileTime(stat.stime, 0);
    facts.userTime = ToFileTime(stat.utime, 0);

    // Neither kernel threads nor zombies have an executable; any other process whose
    // link is gone has ended.
    const bool noExecutable = stat.IsKernelThread() || IsZombie(stat);
    ProcResult executable = ProcResult::Gone;
    if (!noExecutable) {
        executable = ReadLinkAt(m_procFd.Get(), PathOf("exe"), m_executable);
    }
    const bool executableKnown = executable == ProcResult::Ok && !m_executable.empty();

    ProcStatus status;
    ProcResult statusRead = ReadFileAt(m_procFd.Get(), PathOf("status"), m_buffer, kSmallFile, ReadEnd::ShortRead);
    if (statusRead == ProcResult::Ok && !ParseStatus(m_buffer, status)) {
        statusRead = ProcResult::Gone;  // cut short: it went while it was read
    }
    if (statusRead == ProcResult::Ok) {
        // Kernel threads and zombies have no memory of their own: no Vm lines.
        facts.peakWorkingSet = status.hasMemory ? status.peakResidentBytes : 0;
        facts.workingSet = status.hasMemory ? status.residentBytes : 0;
    }
    if (request.owner) {
        facts.ownerRead = OutcomeOf(statusRead);
        if (statusRead == ProcResult::Ok) {
            std::string account;
            if (m_accounts.NameOf(status.effectiveUid, account)) {
                facts.owner = m_codePage.Decode(account);
            }
            facts.systemOwner = status.effectiveUid == 0;
        }
    }

    // The arguments: asked for, or the name's last resort.
    ProcResult commandLine = ProcResult::Gone;
    m_commandLine.clear();
    if (request.commandLine || (!executableKnown && !stat.IsKernelThread())) {
        commandLine = ReadFileAt(m_procFd.Get(), PathOf("cmdline"), m_commandLine, kMaxCommandLineBytes + 1,
                                 ReadEnd::ShortRead);
        if (commandLine != ProcResult::Ok) {
            m_commandLine.clear();
        }
    }
    if (request.commandLine) {
        if (stat.IsKernelThread()) {
            commandLine = ProcResult::Ok;  // it has none
        }
        facts.commandLineRead = OutcomeOf(commandLine);
        // A kernel thread or zombie holds no arguments: no command line, as ps shows
        // it by its name.
        if (commandLine == ProcResult::Ok && !m_commandLine.empty()) {
            std::string joined = JoinCommandLine(m_commandLine);
            if (m_commandLine.size() > kMaxCommandLineBytes) {
                CutCommandLine(joined);
            }
            facts.commandLine = m_codePage.Decode(joined);
        }
    }

    facts.name = executableKnown ? m_codePage.Decode(m_executable)
                                 : m_codePage.Decode(SnapshotName(stat, false, {}, m_commandLine));
    if (texts != nullptr && executableKnown) {
        texts->TextsOf(m_executable, facts.company, facts.description);
    }

    if (request.modules) {
        if (executableKnown) {
            // The executable stands first even when the maps cannot be read.
            ProcResult maps = ProcResult::Ok;
            CFileDescriptor mapsFile(::openat(m_procFd.Get(), PathOf("maps"), O_RDONLY | O_CLOEXEC));
            if (!mapsFile.Valid()) {
                maps = ResultOfErrno(errno);
            } else if (QueryExecutableMappings(mapsFile.Get(), m_mappings)) {
                CollectModuleFiles(m_mappings, m_executable, m_moduleFiles);
            } else if ((maps = ReadOpenFile(mapsFile.Get(), m_buffer)) == ProcResult::Ok) {
                CollectModuleFiles(m_buffer, m_executable, m_moduleFiles);
            }
            if (maps != ProcResult::Ok) {
                m_moduleFiles.assign(1, m_executable);
            }
            facts.modulesRead = OutcomeOf(maps);
            facts.modules.reserve(m_moduleFiles.size());
            for (const std::string& file : m_moduleFiles) {
                ModuleFacts& module = facts.modules.emplace_back();
                module.path = m_codePage.Decode(file);
                if (texts != nullptr) {
                    texts->TextsOf(file, module.company, module.description);
                }
            }
        } else if (!noExecutable) {
            facts.modulesRead = OutcomeOf(executable);
        }
    }
    return true;
}

}  // namespace sys::procfs
