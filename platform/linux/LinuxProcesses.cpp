// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/linux/LinuxProcesses.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "platform/CallConventions.h"
#include "platform/System.h"
#include "platform/linux/AccountSid.h"
#include "platform/linux/CommandLineImage.h"
#include "platform/linux/DirectoryStream.h"
#include "platform/linux/LinuxCore.h"

namespace sys {

using procfs::ProcResult;
using procfs::ReadEnd;

namespace {

constexpr std::uint64_t kHundredNsPerSecond = 10'000'000;
// From 1601-01-01 to 1970-01-01 in 100 ns units.
constexpr std::uint64_t kEpochOffset = 116'444'736'000'000'000;

// stat and status are far smaller.
constexpr std::size_t kSmallFile = 1u << 16;

// The account kind Windows reports for the local system account.
constexpr auto kSidTypeWellKnownGroup = static_cast<SID_NAME_USE>(5);

std::wstring LocalHostName(CLocaleCodePage& codePage)
{
    char name[256] = {};
    if (::gethostname(name, sizeof(name) - 1) != 0) {
        return {};
    }
    return codePage.Decode(name);
}

}  // namespace

std::uint64_t CLinuxProcesses::MonotonicMilliseconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000 + static_cast<std::uint64_t>(now.tv_nsec) / 1'000'000;
}

CLinuxProcesses::CLinuxProcesses(CSystem& system, CLinuxCore& core, const std::string& procRoot, Clock clock)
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

BOOL CLinuxProcesses::Fail(DWORD error)
{
    m_system.SetLastError(error);
    return FALSE;
}

CProcessHandle* CLinuxProcesses::ProcessOf(HANDLE process)
{
    return m_handles.Find<CProcessHandle>(process, CLinuxHandle::Kind::Process);
}

std::size_t CLinuxProcesses::OpenHandles()
{
    std::lock_guard lock(m_mutex);
    return m_handles.Count();
}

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

ProcResult CLinuxProcesses::LoadExecutable(CProcessHandle& process)
{
    if (!process.executableResult) {
        process.executableResult = ReadExecutable(*process.directory);
        process.executable = process.directory->executable;
    }
    return *process.executableResult;
}

ProcResult CLinuxProcesses::LoadStat(CProcessHandle& process)
{
    if (process.stat) {
        return ProcResult::Ok;
    }
    ProcResult result = procfs::ReadFileAt(process.directory->Get(), "stat", m_buffer, kSmallFile, ReadEnd::ShortRead);
    procfs::ProcStat stat;
    if (result == ProcResult::Ok && !procfs::ParseStat(m_buffer, stat)) {
        // An empty or cut file: the process went while it was read.
        result = ProcResult::Gone;
    }
    if (result == ProcResult::Ok) {
        process.stat = std::move(stat);
    }
    return result;
}

ProcResult CLinuxProcesses::LoadStatus(CProcessHandle& process)
{
    if (process.status) {
        return ProcResult::Ok;
    }
    ProcResult result =
        procfs::ReadFileAt(process.directory->Get(), "status", m_buffer, kSmallFile, ReadEnd::ShortRead);
    procfs::ProcStatus status;
    if (result == ProcResult::Ok && !procfs::ParseStatus(m_buffer, status)) {
        result = ProcResult::Gone;
    }
    if (result == ProcResult::Ok) {
        process.status = status;
    }
    return result;
}

ProcResult CLinuxProcesses::LoadImage(CProcessHandle& process)
{
    if (process.image) {
        return ProcResult::Ok;
    }
    const ProcResult result =
        procfs::ReadFileAt(process.directory->Get(), "cmdline", m_buffer, kMaxCommandLineBytes, ReadEnd::ShortRead);
    if (result != ProcResult::Ok) {
        return result;
    }
    process.image = CommandLineImage(m_core.CodePage().Decode(procfs::JoinCommandLine(m_buffer)));
    return ProcResult::Ok;
}

ProcResult CLinuxProcesses::LoadModules(CProcessHandle& process)
{
    if (process.modulesRead) {
        return ProcResult::Ok;
    }
    ProcResult result = LoadExecutable(process);
    if (result != ProcResult::Ok) {
        return result;
    }
    result = procfs::ReadFileAt(process.directory->Get(), "maps", m_buffer);
    if (result != ProcResult::Ok) {
        return result;
    }
    procfs::CollectMappedFiles(m_buffer, process.executable, process.modules);
    process.modulesRead = true;
    m_moduleCache.processId = process.processId;
    m_moduleCache.directory = process.directory;
    m_moduleCache.startTime = LoadStat(process) == ProcResult::Ok ? process.stat->startTime : 0;
    m_moduleCache.modules = process.modules;
    return ProcResult::Ok;
}

ProcResult CLinuxProcesses::OpenDirectory(DWORD processId, bool mayReuse,
                                          std::shared_ptr<CProcessDirectory>& directory, bool& reused)
{
    reused = mayReuse && m_recentDirectory != nullptr && m_recentProcessId == processId;
    if (reused) {
        directory = m_recentDirectory;
        return ProcResult::Ok;
    }
    auto opened = std::make_shared<CProcessDirectory>();
    const ProcResult result = procfs::OpenProcessDirectory(m_procFd.Get(), processId, opened->file);
    if (result != ProcResult::Ok) {
        directory.reset();
        return result;
    }
    directory = opened;
    m_recentProcessId = processId;
    m_recentDirectory = std::move(opened);
    return ProcResult::Ok;
}

ProcResult CLinuxProcesses::ReadExecutable(CProcessDirectory& directory, bool recent)
{
    // For a directory handed out again, this read shows that its process still runs,
    // so that the id is not taken by another by now. A read of a moment ago serves as
    // well: Linux hands out ids in turn, so an id names a new process only after the
    // whole range has been used, which takes far longer. (A process that ended within
    // the moment fails every read after; it could as well have ended after the open.)
    constexpr std::uint64_t kMoment = 100;
    const std::uint64_t milliseconds = m_clock();
    if (!recent || !directory.executableResult || milliseconds - directory.executableReadAt > kMoment) {
        directory.executableResult = procfs::ReadLinkAt(directory.Get(), "exe", directory.executable);
        directory.executableReadAt = milliseconds;
    }
    return *directory.executableResult;
}

DWORD CLinuxProcesses::NoExecutableError(int directory)
{
    if (procfs::ReadFileAt(directory, "stat", m_buffer, kSmallFile, ReadEnd::ShortRead) != ProcResult::Ok ||
        m_buffer.empty()) {
        return ERROR_INVALID_PARAMETER;
    }
    return ERROR_PARTIAL_COPY;
}

// PSAPI.

BOOL CLinuxProcesses::EnumProcesses(DWORD* processIds, DWORD bytes, DWORD* bytesReturned)
{
    if (bytesReturned == nullptr || (processIds == nullptr && bytes != 0)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    std::lock_guard lock(m_mutex);
    const ProcResult result = ListProcessIds(m_ids);
    if (result != ProcResult::Ok) {
        return Fail(procfs::ErrorOf(result));
    }
    *bytesReturned = CopyListOut(std::span<const DWORD>(m_ids), processIds, bytes);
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
    if ((handle->access & PROCESS_QUERY_INFORMATION) == 0 || (handle->access & PROCESS_VM_READ) == 0) {
        return Fail(ERROR_ACCESS_DENIED);
    }
    const ProcResult result = LoadModules(*handle);
    if (result == ProcResult::Gone) {
        return Fail(NoExecutableError(handle->directory->Get()));
    }
    if (result != ProcResult::Ok) {
        return Fail(procfs::ErrorOf(result));
    }
    CopyListOut(handle->modules.size(), ModuleHandle, modules, bytes);
    *bytesNeeded = static_cast<DWORD>(handle->modules.size() * sizeof(HMODULE));
    return TRUE;
}

DWORD CLinuxProcesses::GetModuleFileNameExW(HANDLE process, HMODULE module, LPWSTR fileName, DWORD size)
{
    std::lock_guard lock(m_mutex);
    CProcessHandle* handle = ProcessOf(process);
    if (handle == nullptr) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    if (fileName == nullptr || size == 0) {
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    // A null module is the executable, as the first module is.
    const std::size_t index = module == nullptr ? 0 : ModuleIndex(module);
    const std::string* path = nullptr;
    if (index == 0) {
        // The executable: no need to read the maps for it.
        const ProcResult result = LoadExecutable(*handle);
        if (result == ProcResult::Gone) {
            return Fail(NoExecutableError(handle->directory->Get()));
        }
        if (result != ProcResult::Ok) {
            return Fail(procfs::ErrorOf(result));
        }
        path = &handle->executable;
    } else {
        const std::vector<std::string>* list = nullptr;
        if (handle->modulesRead) {
            list = &handle->modules;
        } else if (m_moduleCache.processId == handle->processId &&
                   (m_moduleCache.directory == handle->directory ||
                    (m_moduleCache.startTime != 0 && LoadStat(*handle) == ProcResult::Ok &&
                     handle->stat->startTime == m_moduleCache.startTime))) {
            // Read through this very directory, or of the process that started at
            // the same moment: the same process.
            list = &m_moduleCache.modules;
        } else {
            const ProcResult result = LoadModules(*handle);
            if (result != ProcResult::Ok) {
                return Fail(result == ProcResult::Gone ? ERROR_PARTIAL_COPY : procfs::ErrorOf(result));
            }
            list = &handle->modules;
        }
        if (index >= list->size()) {
            return Fail(ERROR_INVALID_HANDLE);
        }
        path = &(*list)[index];
    }
    const std::wstring wide = m_core.CodePage().Decode(*path);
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
    if (counters == nullptr || bytes < sizeof(PROCESS_MEMORY_COUNTERS)) {
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    const ProcResult result = LoadStatus(*handle);
    if (result != ProcResult::Ok) {
        return Fail(procfs::ErrorOf(result));
    }
    *counters = PROCESS_MEMORY_COUNTERS{};
    counters->cb = sizeof(PROCESS_MEMORY_COUNTERS);
    counters->PeakWorkingSetSize = static_cast<SIZE_T>(handle->status->peakResidentBytes);
    counters->WorkingSetSize = static_cast<SIZE_T>(handle->status->residentBytes);
    return TRUE;
}

// Toolhelp.

bool CLinuxProcesses::FillSnapshotProcess(DWORD processId, ToolhelpProcess& entry)
{
    // A snapshot reads each process once, two or three files in a row, so it takes
    // them by path rather than through a directory of their own (two calls fewer per
    // process). Linux hands out ids in turn: an id names a new process only after the
    // whole range has been used, never between two reads in a row.
    char path[32];
    const auto at = [&](const char* file) {
        std::snprintf(path, sizeof(path), "%u/%s", static_cast<unsigned>(processId), file);
        return path;
    };
    if (procfs::ReadFileAt(m_procFd.Get(), at("stat"), m_buffer, kSmallFile, ReadEnd::ShortRead) != ProcResult::Ok) {
        return false;
    }
    procfs::ProcStat stat;
    if (!procfs::ParseStat(m_buffer, stat)) {
        return false;
    }
    std::string executable;
    bool executableKnown = false;
    m_buffer.clear();
    if (!stat.IsKernelThread()) {
        executableKnown = procfs::ReadLinkAt(m_procFd.Get(), at("exe"), executable) == ProcResult::Ok;
        if (!executableKnown &&
            procfs::ReadFileAt(m_procFd.Get(), at("cmdline"), m_buffer, 4096, ReadEnd::ShortRead) != ProcResult::Ok) {
            m_buffer.clear();
        }
    }
    entry.processId = processId;
    entry.parentProcessId = stat.ppid;
    entry.threads = stat.threads;
    entry.exeFile = m_core.CodePage().Decode(procfs::SnapshotName(stat, executableKnown, executable, m_buffer));
    return true;
}

HANDLE CLinuxProcesses::CreateToolhelp32Snapshot(DWORD flags, DWORD processId)
{
    std::lock_guard lock(m_mutex);
    if ((flags & (TH32CS_SNAPPROCESS | TH32CS_SNAPMODULE)) == 0) {
        Fail(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    auto snapshot = std::make_unique<CSnapshotHandle>();
    if ((flags & TH32CS_SNAPMODULE) != 0) {
        const DWORD pid = processId == 0 ? static_cast<DWORD>(::getpid()) : processId;
        std::string executable;
        ProcResult result = ProcResult::Gone;
        for (bool mayReuse : {true, false}) {
            bool reused = false;
            result = OpenDirectory(pid, mayReuse, snapshot->directory, reused);
            if (result == ProcResult::Ok) {
                result = ReadExecutable(*snapshot->directory, reused);
                executable = snapshot->directory->executable;
            }
            if (result == ProcResult::Gone && snapshot->directory != nullptr &&
                NoExecutableError(snapshot->directory->Get()) == ERROR_PARTIAL_COPY) {
                // No executable, but there: a kernel thread or a zombie has none to list.
                Fail(ERROR_PARTIAL_COPY);
                return INVALID_HANDLE_VALUE;
            }
            if (result != ProcResult::Gone || !reused) {
                break;
            }
        }
        if (result != ProcResult::Ok) {
            Fail(procfs::ErrorOf(result));
            return INVALID_HANDLE_VALUE;
        }
        snapshot->hasModules = true;
        snapshot->moduleProcessId = pid;
        snapshot->modules.push_back(std::move(executable));
    }
    if ((flags & TH32CS_SNAPPROCESS) != 0) {
        const ProcResult result = ListProcessIds(m_ids);
        if (result != ProcResult::Ok) {
            Fail(procfs::ErrorOf(result));
            return INVALID_HANDLE_VALUE;
        }
        snapshot->hasProcesses = true;
        snapshot->processes.reserve(m_ids.size());
        for (DWORD pid : m_ids) {
            ToolhelpProcess entry;
            // A process that ended since the list was read is left out.
            if (FillSnapshotProcess(pid, entry)) {
                snapshot->processes.push_back(std::move(entry));
            }
        }
    }
    return m_handles.Add(std::move(snapshot));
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

template <typename Record>
BOOL CLinuxProcesses::SnapshotStep(HANDLE snapshot, Record* entry, bool first)
{
    constexpr bool kProcesses = std::is_same_v<Record, PROCESSENTRY32W>;
    std::lock_guard lock(m_mutex);
    auto* handle = m_handles.Find<CSnapshotHandle>(snapshot, CLinuxHandle::Kind::Snapshot);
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
            handle->modulesRead = true;
            if (procfs::ReadFileAt(handle->directory->Get(), "maps", m_buffer) == ProcResult::Ok) {
                const std::string executable = handle->modules.front();
                procfs::CollectMappedFiles(m_buffer, executable, handle->modules);
            }
        }
        error = ToolhelpStep(handle->modules.size(), handle->moduleCursor, entry, first,
                             [this, handle](std::size_t i, Record& record) { FillModule(*handle, i, record); });
    }
    return error == ERROR_SUCCESS ? TRUE : Fail(error);
}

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
    if (processId == 0) {
        Fail(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::lock_guard lock(m_mutex);
    const bool probe = (access & (PROCESS_QUERY_INFORMATION | PROCESS_VM_READ)) != 0;
    // A directory handed out before is only taken again when the probe below shows
    // whether its process still runs.
    for (bool mayReuse : {probe, false}) {
        auto handle = std::make_unique<CProcessHandle>();
        handle->processId = processId;
        handle->access = access;
        bool reused = false;
        ProcResult result = OpenDirectory(processId, mayReuse, handle->directory, reused);
        if (result == ProcResult::Ok && probe) {
            // The kernel lets a caller see a process's executable exactly when it may
            // read its memory, so this one read tells whether the open is allowed.
            handle->executableResult = ReadExecutable(*handle->directory, reused);
            handle->executable = handle->directory->executable;
            result = *handle->executableResult;
            if (result == ProcResult::Gone) {
                // No executable: a kernel thread or a zombie, or the process went.
                result = LoadStat(*handle);
            }
        }
        if (result == ProcResult::Gone && reused) {
            continue;
        }
        if (result != ProcResult::Ok) {
            Fail(procfs::ErrorOf(result));
            return nullptr;
        }
        return m_handles.Add(std::move(handle));
    }
    Fail(ERROR_INVALID_PARAMETER);
    return nullptr;
}

NTSTATUS CLinuxProcesses::NtQueryInformationProcess(HANDLE process, PROCESSINFOCLASS infoClass, PVOID info,
                                                    ULONG infoLength, PULONG returnLength)
{
    std::lock_guard lock(m_mutex);
    CProcessHandle* handle = ProcessOf(process);
    if (handle == nullptr) {
        return kStatusInvalidHandle;
    }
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
    if (LoadStat(*handle) != ProcResult::Ok) {
        return kStatusProcessIsTerminating;
    }
    const auto block = BasicInformation(handle->processId, handle->stat->ppid);
    std::memcpy(info, block.data(), block.size());
    return kStatusSuccess;
}

BOOL CLinuxProcesses::ReadProcessMemory(HANDLE process, LPCVOID address, LPVOID buffer, SIZE_T size,
                                        SIZE_T* bytesRead)
{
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
    const ProcResult result = LoadImage(*handle);
    if (result != ProcResult::Ok) {
        return Fail(result == ProcResult::Denied ? ERROR_ACCESS_DENIED : ERROR_PARTIAL_COPY);
    }
    // The image is a 32-bit address space.
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    const std::size_t copied =
        at > UINT32_MAX ? 0 : handle->image->Read(static_cast<ADDRESS32>(at), buffer, std::min<SIZE_T>(size, UINT32_MAX));
    if (bytesRead != nullptr) {
        *bytesRead = copied;
    }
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
    const ProcResult result = LoadStatus(*handle);
    if (result != ProcResult::Ok) {
        return Fail(procfs::ErrorOf(result));
    }
    *token = m_handles.Add(std::make_unique<CTokenHandle>(handle->status->effectiveUid));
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
    if (infoClass != TokenUser || returnLength == nullptr) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    // The security identifier follows the TOKEN_USER that points at it.
    const std::vector<std::uint8_t> sid = SidOfUid(handle->userId);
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
    if (sid == nullptr || nameSize == nullptr || domainSize == nullptr) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    const auto* header = static_cast<const std::uint8_t*>(sid);
    uid_t uid = 0;
    std::string account;
    if (!UidOfSid(sid, 8 + 4 * static_cast<std::size_t>(header[1]), uid) ||
        !m_core.Accounts().NameOf(uid, account)) {
        return Fail(ERROR_NONE_MAPPED);
    }
    const std::wstring wideName = m_core.CodePage().Decode(account);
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
    const ProcResult result = LoadStat(*handle);
    if (result != ProcResult::Ok) {
        return Fail(procfs::ErrorOf(result));
    }
    const procfs::ProcStat& stat = *handle->stat;
    *creation = TicksToFileTime(stat.startTime, kEpochOffset + m_bootTime * kHundredNsPerSecond);
    *exit = FILETIME{};
    *kernel = TicksToFileTime(stat.stime, 0);
    *user = TicksToFileTime(stat.utime, 0);
    return TRUE;
}

BOOL CLinuxProcesses::CloseHandle(HANDLE handle)
{
    std::lock_guard lock(m_mutex);
    if (!m_handles.Close(handle)) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    return TRUE;
}

}  // namespace sys
