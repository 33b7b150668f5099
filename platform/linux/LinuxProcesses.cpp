// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/linux/LinuxProcesses.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <type_traits>

#include "platform/CallConventions.h"
#include "platform/System.h"
#include "platform/linux/AccountSid.h"
#include "platform/linux/CommandLineImage.h"
#include "sources/linux/system/DirectoryStream.h"
#include "platform/linux/LinuxCore.h"

namespace sys {

using procfs::ProcResult;
using procfs::ReadEnd;

namespace {

// FILETIME counts 100 ns units; TicksToFileTime scales clock ticks to these.
constexpr std::uint64_t kHundredNsPerSecond = 10'000'000;
// From 1601-01-01 to 1970-01-01 in 100 ns units.
constexpr std::uint64_t kEpochOffset = 116'444'736'000'000'000;

// stat and status are far smaller.
constexpr std::size_t kSmallFile = 1u << 16;

// How long a read serves the calls that follow it at once, in milliseconds: the calls
// of one step of a walk, or a caller's retry with a bigger buffer.
constexpr std::uint64_t kMoment = 100;

// How long after an open its reads count as made in a row and take the file's path,
// in milliseconds: one step of a walk reads a process in some tens of microseconds.
constexpr std::uint64_t kReadsInARow = 10;

// The account kind Windows reports for the local system account.
constexpr auto kSidTypeWellKnownGroup = static_cast<SID_NAME_USE>(5);

// Gives the domain that LookupAccountSidW shows for every account but root; empty when gethostname
// fails, and the buffer's last byte stays zero so a cut name is still ended.
std::wstring LocalHostName(CLocaleCodePage& codePage)
{
    char name[256] = {};
    if (::gethostname(name, sizeof(name) - 1) != 0) {
        return {};
    }
    return codePage.Decode(name);
}

}  // namespace

// Opens the proc root once, and later reads are made relative to it; the tick rate keeps its
// initial value when sysconf fails, and boot time stays unknown when /proc or its stat cannot be
// read, which GetProcessTimes then reports as ERROR_READ_FAULT.
CLinuxProcesses::CLinuxProcesses(CSystem& system, CLinuxCore& core, const std::string& procRoot,
                                 MillisecondClock clock)
    : m_system(system), m_core(core), m_procRoot(procRoot), m_clock(std::move(clock))
{
    m_procFd.Reset(::open(procRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const long ticks = ::sysconf(_SC_CLK_TCK);
    if (ticks > 0) {
        m_ticksPerSecond = static_cast<std::uint64_t>(ticks);
    }
    if (m_procFd.Valid() && procfs::ReadFileAt(m_procFd.Get(), "stat", m_buffer) == ProcResult::Ok) {
        m_hasBootTime = procfs::ParseBootTime(m_buffer, m_bootTime);
    }
}

CLinuxProcesses::~CLinuxProcesses() = default;

// Sets the last error and returns FALSE; the calls that return a handle or a count call it for the
// error alone and return their own failure value.
BOOL CLinuxProcesses::Fail(DWORD error)
{
    m_system.SetLastError(error);
    return FALSE;
}

// Null for an unknown handle and for a snapshot or token passed as a process, so both fail as an
// invalid handle.
CProcessHandle* CLinuxProcesses::ProcessOf(HANDLE process)
{
    return m_handles.Find<CProcessHandle>(process, CLinuxHandle::Kind::Process);
}

std::size_t CLinuxProcesses::OpenHandles()
{
    std::lock_guard lock(m_mutex);
    return m_handles.Count();
}

// Keeps only the entries that ParseProcessId accepts, sorted ascending; snapshots inherit that
// order, and TakeSnapshotReads searches it by halves.
ProcResult CLinuxProcesses::ListProcessIds(std::vector<DWORD>& processIds)
{
    processIds.clear();
    if (!m_procFd.Valid()) {
        return ProcResult::Failed;
    }
    // A descriptor of its own: the stream reads from the descriptor's position.
    CFileDescriptor fd(::openat(m_procFd.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.Valid()) {
        return procfs::ResultOfErrno(errno);
    }
    const CDirectoryStream directory(::fdopendir(fd.Get()));
    if (!directory) {
        return procfs::ResultOfErrno(errno);
    }
    // Once fdopendir succeeds the stream owns the descriptor, so the descriptor must not close it
    // a second time.
    fd.Release();  // the stream closes it
    while (const dirent* entry = ::readdir(directory.get())) {
        std::uint32_t pid = 0;
        if (procfs::ParseProcessId(entry->d_name, pid)) {
            processIds.push_back(pid);
        }
    }
    std::sort(processIds.begin(), processIds.end());
    return ProcResult::Ok;
}

// EnumProcesses compares this count between calls to notice a process starting or ending; no value
// when loadavg cannot be read or parsed.
std::optional<procfs::TaskCount> CLinuxProcesses::ReadTaskCount()
{
    procfs::TaskCount count;
    if (procfs::ReadFileAt(m_procFd.Get(), "loadavg", m_buffer, kSmallFile, ReadEnd::ShortRead) != ProcResult::Ok ||
        !procfs::ParseTaskCount(m_buffer, count)) {
        return std::nullopt;
    }
    return count;
}

// A second open of the same id within kMoment ms shares the first open's reads: an open at 1000 ms
// and another at 1080 ms share one directory, while one at 1101 ms reads again.
ProcResult CLinuxProcesses::OpenDirectory(DWORD processId, std::shared_ptr<CProcessDirectory>& directory)
{
    const std::uint64_t now = m_clock();
    if (m_recent != nullptr && m_recent->processId == processId && now - m_recent->openedAt <= kMoment) {
        directory = m_recent;
        return ProcResult::Ok;
    }
    auto opened = std::make_shared<CProcessDirectory>();
    opened->processId = processId;
    opened->openedAt = now;
    // Takes whatever the newest process snapshot already read of this id, so the walk's open does
    // not read stat a second time.
    TakeSnapshotReads(*opened);
    // The open finds the process still there: by its stat, which also says which
    // process it is, or, where the snapshot read the stat, by its status, which the
    // walk's step reads anyway.
    const ProcResult result = opened->statResult ? LoadStatus(*opened) : LoadStat(*opened);
    // On failure the caller gets no directory, and m_recent keeps the one it held.
    if (result != ProcResult::Ok) {
        directory.reset();
        return result;
    }
    directory = opened;
    // m_recent holds its own reference, so the reads outlive a handle closed within the reuse
    // window.
    m_recent = std::move(opened);
    return ProcResult::Ok;
}

// Moves the reads out and clears the slot, so only the first open after the snapshot takes them
// and later opens read anew.
void CLinuxProcesses::TakeSnapshotReads(CProcessDirectory& directory)
{
    auto* snapshot = m_handles.Find<CSnapshotHandle>(m_processSnapshot, CLinuxHandle::Kind::Snapshot);
    if (snapshot == nullptr) {
        return;
    }
    const auto found = std::lower_bound(
        snapshot->processes.begin(), snapshot->processes.end(), directory.processId,
        [](const ToolhelpProcess& process, DWORD processId) { return process.processId < processId; });
    if (found == snapshot->processes.end() || found->processId != directory.processId) {
        return;
    }
    // reads runs parallel to processes: FillSnapshotProcess pushes to both or to neither, so the
    // same index fits.
    std::unique_ptr<CProcessDirectory>& reads = snapshot->reads[static_cast<std::size_t>(found - snapshot->processes.begin())];
    if (reads == nullptr) {
        return;
    }
    directory.executableResult = reads->executableResult;
    directory.executable = std::move(reads->executable);
    directory.statResult = reads->statResult;
    directory.stat = std::move(reads->stat);
    directory.commandLineResult = reads->commandLineResult;
    directory.commandLine = std::move(reads->commandLine);
    reads.reset();
}

// Within kReadsInARow ms of the open, files are reached by path from the proc root with no
// descriptor of their own: pid 1234 and "stat" give "1234/stat" in m_path.
ProcResult CLinuxProcesses::ReachFile(CProcessDirectory& directory, const char* file, int& at, const char*& name)
{
    if (!directory.file.Valid()) {
        if (m_clock() - directory.openedAt <= kReadsInARow) {
            char* const idEnd =
                std::to_chars(m_path, m_path + 16, static_cast<unsigned>(directory.processId)).ptr;
            *idEnd = '/';
            std::strcpy(idEnd + 1, file);  // at most "cmdline": 16 + 1 + 8 bytes
            at = m_procFd.Get();
            name = m_path;
            return ProcResult::Ok;
        }
        // After that window the directory is pinned once and all later reads go through it; a
        // failed pin is tried again on the next read.
        const ProcResult pinned = PinDirectory(directory);
        if (pinned != ProcResult::Ok) {
            return pinned;
        }
    }
    at = directory.Get();
    name = file;
    return ProcResult::Ok;
}

// Reads stat through the new descriptor and keeps it only when the start time matches the stat
// read earlier; a stat that never loaded or no longer parses also counts as Gone.
ProcResult CLinuxProcesses::PinDirectory(CProcessDirectory& directory)
{
    CFileDescriptor pinned;
    ProcResult result = procfs::OpenProcessDirectory(m_procFd.Get(), directory.processId, pinned);
    procfs::ProcStat stat;
    if (result == ProcResult::Ok) {
        result = procfs::ReadFileAt(pinned.Get(), "stat", m_buffer, kSmallFile, ReadEnd::ShortRead);
    }
    if (result == ProcResult::Ok &&
        (!procfs::ParseStat(m_buffer, stat) || directory.statResult != ProcResult::Ok ||
         stat.startTime != directory.stat.startTime)) {
        result = ProcResult::Gone;  // it ended, and maybe another took its id
    }
    if (result == ProcResult::Ok) {
        directory.file = std::move(pinned);
    }
    return result;
}

// Fills m_buffer, which every read shares, so each caller parses it before the next read replaces
// it; m_mutex keeps calls from interleaving.
ProcResult CLinuxProcesses::ReadProcessFile(CProcessDirectory& directory, const char* file, std::size_t maxBytes)
{
    int at = -1;
    const char* name = nullptr;
    const ProcResult result = ReachFile(directory, file, at, name);
    return result == ProcResult::Ok ? procfs::ReadFileAt(at, name, m_buffer, maxBytes, ReadEnd::ShortRead) : result;
}

// The link is read once per directory, and a failed read is kept too, so it fails again without a
// new read.
ProcResult CLinuxProcesses::LoadExecutable(CProcessDirectory& directory)
{
    if (!directory.executableResult) {
        int at = -1;
        const char* name = nullptr;
        ProcResult result = ReachFile(directory, "exe", at, name);
        if (result == ProcResult::Ok) {
            result = procfs::ReadLinkAt(at, name, directory.executable);
        }
        directory.executableResult = result;
    }
    return *directory.executableResult;
}

// An empty or unparsable stat is cached as Gone, like any other result.
ProcResult CLinuxProcesses::LoadStat(CProcessDirectory& directory)
{
    if (!directory.statResult) {
        ProcResult result = ReadProcessFile(directory, "stat", kSmallFile);
        if (result == ProcResult::Ok && !procfs::ParseStat(m_buffer, directory.stat)) {
            // An empty or cut file: the process went while it was read.
            result = ProcResult::Gone;
        }
        directory.statResult = result;
    }
    return *directory.statResult;
}

ProcResult CLinuxProcesses::LoadStatus(CProcessDirectory& directory)
{
    if (!directory.statusResult) {
        ProcResult result = ReadProcessFile(directory, "status", kSmallFile);
        if (result == ProcResult::Ok && !procfs::ParseStatus(m_buffer, directory.status)) {
            result = ProcResult::Gone;
        }
        directory.statusResult = result;
    }
    return *directory.statusResult;
}

// Reads at most kMaxCommandLineBytes and copies the text out of the shared buffer.
ProcResult CLinuxProcesses::LoadCommandLine(CProcessDirectory& directory)
{
    if (!directory.commandLineResult) {
        const ProcResult result = ReadProcessFile(directory, "cmdline", kMaxCommandLineBytes);
        if (result == ProcResult::Ok) {
            directory.commandLine = m_buffer;
        }
        directory.commandLineResult = result;
    }
    return *directory.commandLineResult;
}

// The command line result is cached, so a failed load gives the same result on every later call
// without a new read.
ProcResult CLinuxProcesses::LoadImage(CProcessDirectory& directory)
{
    if (directory.image) {
        return ProcResult::Ok;
    }
    const ProcResult result = LoadCommandLine(directory);
    if (result == ProcResult::Ok) {
        directory.image = CommandLineImage(m_core.CodePage().Decode(procfs::JoinCommandLine(directory.commandLine)));
    }
    return result;
}

// Takes the shared pointer so the module cache can keep the directory after its handle closes; the
// list is the executable first, then the files CollectModuleFiles finds in maps.
ProcResult CLinuxProcesses::LoadModules(const std::shared_ptr<CProcessDirectory>& opened)
{
    CProcessDirectory& directory = *opened;
    if (directory.modulesResult) {
        return *directory.modulesResult;
    }
    ProcResult result = LoadExecutable(directory);
    CFileDescriptor maps;
    int at = -1;
    const char* name = nullptr;
    if (result == ProcResult::Ok) {
        result = ReachFile(directory, "maps", at, name);
    }
    if (result == ProcResult::Ok) {
        maps.Reset(::openat(at, name, O_RDONLY | O_CLOEXEC));
        result = maps.Valid() ? ProcResult::Ok : procfs::ResultOfErrno(errno);
    }
    if (result == ProcResult::Ok) {
        // When QueryExecutableMappings fails, the whole maps file is read and its text scanned
        // instead.
        if (procfs::QueryExecutableMappings(maps.Get(), m_mappings)) {
            procfs::CollectModuleFiles(m_mappings, directory.executable, directory.modules);
        } else {
            result = procfs::ReadOpenFile(maps.Get(), m_buffer);
            if (result == ProcResult::Ok) {
                procfs::CollectModuleFiles(m_buffer, directory.executable, directory.modules);
            }
        }
    }
    directory.modulesResult = result;
    if (result == ProcResult::Ok) {
        // Remembers the last process listed, keyed by start time; a start time of 0, when stat
        // does not load, turns the reuse in GetModuleFileNameExW off.
        m_moduleCache.startTime = LoadStat(directory) == ProcResult::Ok ? directory.stat.startTime : 0;
        m_moduleCache.directory = opened;
    }
    return result;
}

// Gone while the stat still loads gives ERROR_PARTIAL_COPY; a stat that no longer loads means the
// process is gone, so ERROR_INVALID_PARAMETER.
DWORD CLinuxProcesses::ModuleError(CProcessDirectory& directory, ProcResult result)
{
    if (result != ProcResult::Gone) {
        return procfs::ErrorOf(result);
    }
    return LoadStat(directory) == ProcResult::Ok ? ERROR_PARTIAL_COPY : ERROR_INVALID_PARAMETER;
}

// PSAPI.

BOOL CLinuxProcesses::EnumProcesses(DWORD* processIds, DWORD bytes, DWORD* bytesReturned)
{
    // A null buffer is allowed only with zero bytes, for a caller asking only for the size.
    if (bytesReturned == nullptr || (processIds == nullptr && bytes != 0)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    std::lock_guard lock(m_mutex);
    const std::uint64_t now = m_clock();
    std::optional<procfs::TaskCount> tasks = ReadTaskCount();
    // The list is reused only when the last copy filled the caller's buffer, within kMoment ms,
    // with the same task count: 300 ids into 1024 bytes fills it, and a retry with 2048 bytes 50
    // ms later gets the same list.
    if (!m_listed.filledBuffer || now - m_listed.listedAt > kMoment || !tasks || tasks != m_listed.tasks) {
        const ProcResult result = ListProcessIds(m_listed.ids);
        if (result != ProcResult::Ok) {
            // Cleared so the next call lists again.
            m_listed.filledBuffer = false;
            return Fail(procfs::ErrorOf(result));
        }
        m_listed.listedAt = now;
        m_listed.tasks = tasks;
    }
    *bytesReturned = CopyListOut(std::span<const DWORD>(m_listed.ids), processIds, bytes);
    m_listed.filledBuffer = *bytesReturned >= bytes;
    return TRUE;
}

BOOL CLinuxProcesses::KestroveModules(HANDLE process, HMODULE* modules, DWORD bytes, DWORD* bytesNeeded)
{
    std::lock_guard lock(m_mutex);
    CProcessHandle* handle = ProcessOf(process);
    if (handle == nullptr) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    if (bytesNeeded == nullptr || (modules == nullptr && bytes != 0)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    // Both rights are needed, as for the executable and the maps.
    if ((handle->access & PROCESS_QUERY_INFORMATION) == 0 || (handle->access & PROCESS_VM_READ) == 0) {
        return Fail(ERROR_ACCESS_DENIED);
    }
    CProcessDirectory& directory = *handle->directory;
    const ProcResult result = LoadModules(handle->directory);
    if (result != ProcResult::Ok) {
        return Fail(ModuleError(directory, result));
    }
    const std::size_t count = directory.modules.size();
    *bytesNeeded = static_cast<DWORD>(count * sizeof(HMODULE));
    CopyListOut(count, [](std::size_t i) { return ModuleHandle(i); }, modules, bytes);
    return TRUE;
}

DWORD CLinuxProcesses::GetModuleFileNameExW(HANDLE process, HMODULE module, LPWSTR fileName, DWORD size)
{
    std::lock_guard lock(m_mutex);
    CProcessHandle* handle = ProcessOf(process);
    if (handle == nullptr) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    // A missing or empty buffer fails before the rights are checked.
    if (fileName == nullptr || size == 0) {
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    if ((handle->access & PROCESS_QUERY_INFORMATION) == 0 || (handle->access & PROCESS_VM_READ) == 0) {
        return Fail(ERROR_ACCESS_DENIED);
    }
    CProcessDirectory& directory = *handle->directory;
    // A null module is the executable, as the first module is.
    const std::size_t index = module == nullptr ? 0 : ModuleIndex(module);
    const std::string* path = nullptr;
    if (index == 0) {
        // The executable: no need to read the maps for it.
        const ProcResult result = LoadExecutable(directory);
        if (result != ProcResult::Ok) {
            return Fail(ModuleError(directory, result));
        }
        path = &directory.executable;
    } else {
        const std::vector<std::string>* list = nullptr;
        const CProcessDirectory* cached = m_moduleCache.directory.get();
        // Uses the remembered list when this handle has listed no modules, the id matches and the
        // start times agree, so names asked through a later handle resolve against the list whose
        // handles the caller holds.
        if (!directory.modulesResult && cached != nullptr && cached->processId == handle->processId &&
            m_moduleCache.startTime != 0 && LoadStat(directory) == ProcResult::Ok &&
            directory.stat.startTime == m_moduleCache.startTime) {
            // The process that started at the same moment: the same process, whose
            // handles were handed out from that list.
            list = &cached->modules;
        } else {
            const ProcResult result = LoadModules(handle->directory);
            if (result != ProcResult::Ok) {
                // Here Gone always maps to ERROR_PARTIAL_COPY, without ModuleError's second look
                // at the stat.
                return Fail(result == ProcResult::Gone ? ERROR_PARTIAL_COPY : procfs::ErrorOf(result));
            }
            list = &directory.modules;
        }
        // An index beyond the list fails as an invalid handle.
        if (index >= list->size()) {
            return Fail(ERROR_INVALID_HANDLE);
        }
        path = &(*list)[index];
    }
    const std::wstring wide = m_core.CodePage().Decode(*path);
    // A cut name still returns the characters copied, with ERROR_INSUFFICIENT_BUFFER set as the
    // last error.
    const DWORD count = CopyTextCut(wide, fileName, size);
    if (count < wide.size()) {
        m_system.SetLastError(ERROR_INSUFFICIENT_BUFFER);
    }
    return count;
}

BOOL CLinuxProcesses::GetProcessMemoryInfo(HANDLE process, PPROCESS_MEMORY_COUNTERS counters, DWORD bytes)
{
    std::lock_guard lock(m_mutex);
    CProcessHandle* handle = ProcessOf(process);
    if (handle == nullptr) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    // Both a null pointer and a buffer smaller than the whole structure fail the same way.
    if (counters == nullptr || bytes < sizeof(PROCESS_MEMORY_COUNTERS)) {
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    // Only the size and the two working set fields are set; every other counter is zero.
    const ProcResult result = LoadStatus(*handle->directory);
    if (result != ProcResult::Ok) {
        return Fail(procfs::ErrorOf(result));
    }
    const procfs::ProcStatus& status = handle->directory->status;
    *counters = PROCESS_MEMORY_COUNTERS{};
    counters->cb = sizeof(PROCESS_MEMORY_COUNTERS);
    counters->PeakWorkingSetSize = static_cast<SIZE_T>(status.peakResidentBytes);
    counters->WorkingSetSize = static_cast<SIZE_T>(status.residentBytes);
    return TRUE;
}

// Toolhelp.

bool CLinuxProcesses::FillSnapshotProcess(DWORD processId, ToolhelpProcess& entry, CProcessDirectory& reads)
{
    // A snapshot reads each process once, a few files in a row, so it takes them by
    // path rather than through a directory of their own (two calls fewer per process).
    // Linux hands out ids in turn: an id names a new process only after the whole
    // range has been used, never between two reads in a row.
    char path[32];
    // Builds "<pid>/" once, and at() writes each file name after the slash: pid 42 gives
    // "42/stat", then "42/exe".
    const auto [idEnd, ignored] = std::to_chars(path, path + 16, static_cast<unsigned>(processId));
    *idEnd = '/';
    const auto at = [&, idEnd = idEnd](const char* file) {
        std::strcpy(idEnd + 1, file);  // at most "cmdline": 16 + 1 + 8 bytes
        return path;
    };
    // A process whose stat cannot be read or parsed is left out of the snapshot.
    if (procfs::ReadFileAt(m_procFd.Get(), at("stat"), m_buffer, kSmallFile, ReadEnd::ShortRead) != ProcResult::Ok ||
        !procfs::ParseStat(m_buffer, reads.stat)) {
        return false;
    }
    reads.processId = processId;
    reads.statResult = ProcResult::Ok;
    const procfs::ProcStat& stat = reads.stat;
    std::string_view commandLine;
    // A kernel thread gets no exe or cmdline read; its name comes from the stat alone.
    if (!stat.IsKernelThread()) {
        reads.executableResult = procfs::ReadLinkAt(m_procFd.Get(), at("exe"), reads.executable);
        if (reads.executableResult != ProcResult::Ok) {
            // The name then comes from the arguments; the walk's open takes them too.
            reads.commandLineResult = procfs::ReadFileAt(m_procFd.Get(), at("cmdline"), m_buffer,
                                                         kMaxCommandLineBytes, ReadEnd::ShortRead);
            if (reads.commandLineResult == ProcResult::Ok) {
                reads.commandLine = m_buffer;
                commandLine = reads.commandLine;
            }
        }
    }
    const bool executableKnown = reads.executableResult == ProcResult::Ok;
    entry.processId = processId;
    entry.parentProcessId = stat.ppid;
    entry.threads = stat.threads;
    // SnapshotName picks the shown name from the stat, the executable link, or the arguments, by
    // what was read.
    entry.exeFile = m_core.CodePage().Decode(procfs::SnapshotName(stat, executableKnown, reads.executable, commandLine));
    return true;
}

HANDLE CLinuxProcesses::CreateToolhelp32Snapshot(DWORD flags, DWORD processId)
{
    std::lock_guard lock(m_mutex);
    // Neither the process nor the module flag fails; the other flag bits are ignored.
    if ((flags & (TH32CS_SNAPPROCESS | TH32CS_SNAPMODULE)) == 0) {
        Fail(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    auto snapshot = std::make_unique<CSnapshotHandle>();
    if ((flags & TH32CS_SNAPMODULE) != 0) {
        // An id of 0 means the calling process.
        const DWORD pid = processId == 0 ? static_cast<DWORD>(::getpid()) : processId;
        ProcResult result = OpenDirectory(pid, snapshot->directory);
        if (result == ProcResult::Ok) {
            result = LoadExecutable(*snapshot->directory);
        }
        if (result != ProcResult::Ok) {
            // When the open itself failed there is no directory to look at, so the result is
            // mapped directly.
            Fail(snapshot->directory != nullptr ? ModuleError(*snapshot->directory, result) : procfs::ErrorOf(result));
            return INVALID_HANDLE_VALUE;
        }
        snapshot->hasModules = true;
        snapshot->moduleProcessId = pid;
        // A module snapshot starts with the executable alone; SnapshotStep reads the rest when the
        // walk goes beyond it.
        snapshot->modules.push_back(snapshot->directory->executable);
    }
    const bool processes = (flags & TH32CS_SNAPPROCESS) != 0;
    if (processes) {
        // m_ids is a member, so each snapshot reuses its storage.
        const ProcResult result = ListProcessIds(m_ids);
        if (result != ProcResult::Ok) {
            Fail(procfs::ErrorOf(result));
            return INVALID_HANDLE_VALUE;
        }
        snapshot->hasProcesses = true;
        snapshot->processes.reserve(m_ids.size());
        snapshot->reads.reserve(m_ids.size());
        for (DWORD pid : m_ids) {
            ToolhelpProcess entry;
            auto reads = std::make_unique<CProcessDirectory>();
            // A process that ended since the list was read is left out.
            if (FillSnapshotProcess(pid, entry, *reads)) {
                snapshot->processes.push_back(std::move(entry));
                snapshot->reads.push_back(std::move(reads));
            }
        }
    }
    const HANDLE handle = m_handles.Add(std::move(snapshot));
    if (processes) {
        // Only the newest process snapshot lends its reads to later opens; an older one still
        // walks, but its reads are no longer taken.
        m_processSnapshot = handle;
    }
    return handle;
}

BOOL CLinuxProcesses::Process32FirstW(HANDLE snapshot, LPPROCESSENTRY32W entry)
{
    return SnapshotStep(snapshot, entry, true);
}

BOOL CLinuxProcesses::Process32NextW(HANDLE snapshot, LPPROCESSENTRY32W entry)
{
    return SnapshotStep(snapshot, entry, false);
}

BOOL CLinuxProcesses::Module32FirstW(HANDLE snapshot, LPMODULEENTRY32W entry)
{
    return SnapshotStep(snapshot, entry, true);
}

BOOL CLinuxProcesses::Module32NextW(HANDLE snapshot, LPMODULEENTRY32W entry)
{
    return SnapshotStep(snapshot, entry, false);
}

// One body serves both walks; ToolhelpStep moves the cursor and calls the fill for the index it
// picks.
template <typename Record>
BOOL CLinuxProcesses::SnapshotStep(HANDLE snapshot, Record* entry, bool first)
{
    constexpr bool kProcesses = std::is_same_v<Record, PROCESSENTRY32W>;
    std::lock_guard lock(m_mutex);
    auto* handle = m_handles.Find<CSnapshotHandle>(snapshot, CLinuxHandle::Kind::Snapshot);
    // A snapshot without the kind asked for counts as an invalid handle, so a module walk on a
    // processes-only snapshot fails.
    if (handle == nullptr || !(kProcesses ? handle->hasProcesses : handle->hasModules)) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    DWORD error = ERROR_SUCCESS;
    if constexpr (kProcesses) {
        error = ToolhelpStep(handle->processes.size(), handle->processCursor, entry, first,
                             [handle](std::size_t i, Record& record) { FillProcessEntry(handle->processes[i], record); });
    } else {
        // The executable needs no maps read; the rest is read when the walk goes past
        // it. A process that ended meanwhile keeps the executable alone.
        if (!first && handle->moduleCursor > 0 && !handle->modulesRead) {
            // Set before the read, so a failed maps read is not tried again and the walk ends
            // after the executable.
            handle->modulesRead = true;
            if (LoadModules(handle->directory) == ProcResult::Ok) {
                handle->modules = handle->directory->modules;
            }
        }
        error = ToolhelpStep(handle->modules.size(), handle->moduleCursor, entry, first,
                             [this, handle](std::size_t i, Record& record) { FillModule(*handle, i, record); });
    }
    return error == ERROR_SUCCESS ? TRUE : Fail(error);
}

// Every module entry has a null base address and a size of 0.
void CLinuxProcesses::FillModule(const CSnapshotHandle& snapshot, std::size_t index, MODULEENTRY32W& entry)
{
    const std::string& file = snapshot.modules[index];
    FillModuleEntry(ToolhelpModule{snapshot.moduleProcessId, ModuleHandle(index), nullptr, 0,
                                   m_core.CodePage().Decode(procfs::BaseName(file)), m_core.CodePage().Decode(file)},
                    entry);
}

// An open process.

HANDLE CLinuxProcesses::OpenProcess(DWORD access, BOOL, DWORD processId)
{
    // Id 0 fails before the lock with a null handle, not INVALID_HANDLE_VALUE; the inherit flag is
    // ignored.
    if (processId == 0) {
        Fail(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::lock_guard lock(m_mutex);
    auto handle = std::make_unique<CProcessHandle>();
    handle->processId = processId;
    handle->access = access;
    // The open fails when the process cannot be found, so no handle is added for it.
    ProcResult result = OpenDirectory(processId, handle->directory);
    // What query rights give comes from files every user may read (stat, status,
    // cmdline), as ps reads them: the open needs only the first of them. What needs
    // the right to read memory (the executable, the maps) is refused by the calls
    // that read it, as the kernel refuses it.
    if (result == ProcResult::Ok &&
        (access & (PROCESS_QUERY_INFORMATION | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_VM_READ)) != 0) {
        result = LoadStat(*handle->directory);
    }
    if (result != ProcResult::Ok) {
        Fail(procfs::ErrorOf(result));
        return nullptr;
    }
    return m_handles.Add(std::move(handle));
}

NTSTATUS CLinuxProcesses::NtQueryInformationProcess(HANDLE process, PROCESSINFOCLASS infoClass, PVOID info,
                                                    ULONG infoLength, PULONG returnLength)
{
    std::lock_guard lock(m_mutex);
    CProcessHandle* handle = ProcessOf(process);
    if (handle == nullptr) {
        return kStatusInvalidHandle;
    }
    // The size is reported before the length check, so a caller with a wrong length still learns
    // the size needed.
    if (infoClass == ProcessWow64Information) {
        // Every process is presented as a 32-bit one: a 64-bit caller learns its 32-bit
        // environment block here.
        if (returnLength != nullptr) {
            *returnLength = sizeof(ULONG_PTR);
        }
        if (infoLength != sizeof(ULONG_PTR)) {
            return kStatusInfoLengthMismatch;
        }
        if (info == nullptr) {
            return kStatusAccessViolation;
        }
        const ULONG_PTR block = CProcessImage::kEnvironmentBlock;
        std::memcpy(info, &block, sizeof(block));
        return kStatusSuccess;
    }
    if (infoClass != ProcessBasicInformation) {
        return kStatusInvalidInfoClass;
    }
    // The basic information block is 24 bytes; longer buffers are accepted and only 24 bytes are
    // written.
    constexpr ULONG kSize = 24;
    if (returnLength != nullptr) {
        *returnLength = kSize;
    }
    if (infoLength < kSize) {
        return kStatusInfoLengthMismatch;
    }
    if (info == nullptr) {
        return kStatusAccessViolation;
    }
    // A process whose stat no longer loads is reported as terminating.
    if (LoadStat(*handle->directory) != ProcResult::Ok) {
        return kStatusProcessIsTerminating;
    }
    const auto block = BasicInformation(handle->processId, handle->directory->stat.ppid);
    std::memcpy(info, block.data(), block.size());
    return kStatusSuccess;
}

BOOL CLinuxProcesses::ReadProcessMemory(HANDLE process, LPCVOID address, LPVOID buffer, SIZE_T size,
                                        SIZE_T* bytesRead)
{
    // Zeroed first, so every failure reports no bytes read.
    if (bytesRead != nullptr) {
        *bytesRead = 0;
    }
    std::lock_guard lock(m_mutex);
    CProcessHandle* handle = ProcessOf(process);
    if (handle == nullptr) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    if ((handle->access & PROCESS_VM_READ) == 0) {
        return Fail(ERROR_ACCESS_DENIED);
    }
    if (buffer == nullptr && size != 0) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    // Memory is read from the image built from the command line; Denied gives ERROR_ACCESS_DENIED,
    // and any other failure ERROR_PARTIAL_COPY.
    const ProcResult result = LoadImage(*handle->directory);
    if (result != ProcResult::Ok) {
        return Fail(result == ProcResult::Denied ? ERROR_ACCESS_DENIED : ERROR_PARTIAL_COPY);
    }
    // The image is a 32-bit address space.
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    // An address above 32 bits reads nothing, and the size is capped at UINT32_MAX: address
    // 0x100000000 with size 8 copies 0 bytes and fails, while size 0 succeeds.
    const std::size_t copied =
        at > UINT32_MAX ? 0 : handle->directory->image->Read(static_cast<ADDRESS32>(at), buffer, std::min<SIZE_T>(size, UINT32_MAX));
    if (bytesRead != nullptr) {
        *bytesRead = copied;
    }
    // A short read still reports the bytes it copied.
    return copied == size ? TRUE : Fail(ERROR_PARTIAL_COPY);
}

// The owner.

BOOL CLinuxProcesses::OpenProcessToken(HANDLE process, DWORD, PHANDLE token)
{
    std::lock_guard lock(m_mutex);
    CProcessHandle* handle = ProcessOf(process);
    if (handle == nullptr) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    if (token == nullptr) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    // The token keeps the effective uid from status, not the real one.
    const ProcResult result = LoadStatus(*handle->directory);
    if (result != ProcResult::Ok) {
        return Fail(procfs::ErrorOf(result));
    }
    *token = m_handles.Add(std::make_unique<CTokenHandle>(handle->directory->status.effectiveUid));
    return TRUE;
}

BOOL CLinuxProcesses::GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS infoClass, LPVOID info,
                                          DWORD infoLength, PDWORD returnLength)
{
    std::lock_guard lock(m_mutex);
    auto* handle = m_handles.Find<CTokenHandle>(token, CLinuxHandle::Kind::Token);
    if (handle == nullptr) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    // Only TokenUser is answered, and the length out pointer is required.
    if (infoClass != TokenUser || returnLength == nullptr) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    // The security identifier follows the TOKEN_USER that points at it.
    const std::vector<std::uint8_t> sid = SidOfUid(handle->userId);
    // The size is always reported; the copied TOKEN_USER points into the caller's own buffer, at
    // the identifier bytes placed right after it.
    const std::size_t needed = sizeof(TOKEN_USER) + sid.size();
    *returnLength = static_cast<DWORD>(needed);
    if (info == nullptr || infoLength < needed) {
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    auto* bytes = static_cast<std::uint8_t*>(info);
    std::memcpy(bytes + sizeof(TOKEN_USER), sid.data(), sid.size());
    TOKEN_USER user{};
    user.User.Sid = bytes + sizeof(TOKEN_USER);
    std::memcpy(bytes, &user, sizeof(user));
    return TRUE;
}

BOOL CLinuxProcesses::LookupAccountSidW(LPCWSTR, PSID sid, LPWSTR name, LPDWORD nameSize, LPWSTR domain,
                                        LPDWORD domainSize, PSID_NAME_USE use)
{
    // The system name is ignored; the account is always looked up locally.
    if (sid == nullptr || nameSize == nullptr || domainSize == nullptr) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    const auto* header = static_cast<const std::uint8_t*>(sid);
    uid_t uid = 0;
    std::string account;
    // The identifier's length comes from its header: 8 bytes plus 4 for each sub-authority counted
    // in byte 1, so 2 sub-authorities give 16 bytes.
    if (!UidOfSid(sid, 8 + 4 * static_cast<std::size_t>(header[1]), uid) ||
        !m_core.AccountName(uid, account)) {
        return Fail(ERROR_NONE_MAPPED);
    }
    const std::wstring wideName = m_core.CodePage().Decode(account);
    // Root is shown in the NT AUTHORITY domain; every other account in the local host's name.
    const std::wstring wideDomain = uid == 0 ? std::wstring(L"NT AUTHORITY") : LocalHostName(m_core.CodePage());
    if (!CopyNamePairOut(wideName, name, *nameSize, wideDomain, domain, *domainSize)) {
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    if (use != nullptr) {
        *use = uid == 0 ? kSidTypeWellKnownGroup : SidTypeUser;
    }
    return TRUE;
}

// Times.

FILETIME CLinuxProcesses::TicksToFileTime(std::uint64_t ticks, std::uint64_t offset) const
{
    // Whole seconds and the remaining ticks are scaled apart, so ticks are never multiplied by ten
    // million at once: at 100 ticks per second, 250 ticks give 2 × 10,000,000 + 50 × 10,000,000 /
    // 100 = 25,000,000, which is 2.5 s.
    const std::uint64_t value =
        offset + ticks / m_ticksPerSecond * kHundredNsPerSecond + ticks % m_ticksPerSecond * kHundredNsPerSecond / m_ticksPerSecond;
    return FILETIME{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
}

BOOL CLinuxProcesses::GetProcessTimes(HANDLE process, LPFILETIME creation, LPFILETIME exit, LPFILETIME kernel,
                                      LPFILETIME user)
{
    std::lock_guard lock(m_mutex);
    CProcessHandle* handle = ProcessOf(process);
    if (handle == nullptr) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    if (creation == nullptr || exit == nullptr || kernel == nullptr || user == nullptr) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    if (!m_hasBootTime) {
        return Fail(ERROR_READ_FAULT);
    }
    const ProcResult result = LoadStat(*handle->directory);
    if (result != ProcResult::Ok) {
        return Fail(procfs::ErrorOf(result));
    }
    // Creation is boot time plus start ticks, moved to the 1601 epoch; exit is zero, and kernel
    // and user times come from stime and utime.
    const procfs::ProcStat& stat = handle->directory->stat;
    *creation = TicksToFileTime(stat.startTime, kEpochOffset + m_bootTime * kHundredNsPerSecond);
    *exit = FILETIME{};
    *kernel = TicksToFileTime(stat.stime, 0);
    *user = TicksToFileTime(stat.utime, 0);
    return TRUE;
}

// Closing frees the handle's object; a process directory it shared can live on in m_recent or the
// module cache.
BOOL CLinuxProcesses::CloseHandle(HANDLE handle)
{
    std::lock_guard lock(m_mutex);
    if (!m_handles.Close(handle)) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    return TRUE;
}

}  // namespace sys
