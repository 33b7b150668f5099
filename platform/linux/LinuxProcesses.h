// SPDX-License-Identifier: GPL-2.0-or-later
// The process calls on Linux, from /proc: PSAPI and Toolhelp over the process
// directories, a process handle on a directory descriptor, the command line offered
// as the process image the engine reads, the owner from the effective uid, the times
// from stat and the boot time, the working set from status.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Types.h"
#include "sources/linux/system/FileDescriptor.h"
#include "platform/linux/LinuxHandles.h"
#include "platform/linux/MonotonicClock.h"

namespace sys {

class CSystem;
class CLinuxCore;

class CLinuxProcesses {
public:
    // procRoot is where the process directories are ("/proc"; tests use a copy); the
    // clock tells when a read of a moment ago still serves.
    CLinuxProcesses(CSystem& system, CLinuxCore& core, const std::string& procRoot = "/proc",
                    MillisecondClock clock = MonotonicMilliseconds);
    CLinuxProcesses(const CLinuxProcesses&) = delete;
    CLinuxProcesses& operator=(const CLinuxProcesses&) = delete;
    ~CLinuxProcesses();

    BOOL EnumProcesses(DWORD* processIds, DWORD bytes, DWORD* bytesReturned);
    BOOL KestroveModules(HANDLE process, HMODULE* modules, DWORD bytes, DWORD* bytesNeeded);
    DWORD GetModuleFileNameExW(HANDLE process, HMODULE module, LPWSTR fileName, DWORD size);
    BOOL GetProcessMemoryInfo(HANDLE process, PPROCESS_MEMORY_COUNTERS counters, DWORD bytes);

    HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD processId);
    BOOL Process32FirstW(HANDLE snapshot, LPPROCESSENTRY32W entry);
    BOOL Process32NextW(HANDLE snapshot, LPPROCESSENTRY32W entry);
    BOOL Module32FirstW(HANDLE snapshot, LPMODULEENTRY32W entry);
    BOOL Module32NextW(HANDLE snapshot, LPMODULEENTRY32W entry);

    HANDLE OpenProcess(DWORD access, BOOL inheritHandle, DWORD processId);
    NTSTATUS NtQueryInformationProcess(HANDLE process, PROCESSINFOCLASS infoClass, PVOID info, ULONG infoLength,
                                       PULONG returnLength);
    BOOL ReadProcessMemory(HANDLE process, LPCVOID address, LPVOID buffer, SIZE_T size, SIZE_T* bytesRead);

    BOOL OpenProcessToken(HANDLE process, DWORD access, PHANDLE token);
    BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS infoClass, LPVOID info, DWORD infoLength,
                             PDWORD returnLength);
    BOOL LookupAccountSidW(LPCWSTR systemName, PSID sid, LPWSTR name, LPDWORD nameSize, LPWSTR domain,
                           LPDWORD domainSize, PSID_NAME_USE use);

    BOOL GetProcessTimes(HANDLE process, LPFILETIME creation, LPFILETIME exit, LPFILETIME kernel, LPFILETIME user);

    BOOL CloseHandle(HANDLE handle);

    // How many handles are open (tests check that nothing leaks).
    std::size_t OpenHandles();

    // The longest command line read; what lies beyond cannot fit the image anyway.
    static constexpr std::size_t kMaxCommandLineBytes = 4 * 32768;

private:
    BOOL Fail(DWORD error);
    // The directory of a process, with what has been read from it. The one opened last
    // is handed out again, reads and all, within a moment of its opening: a walk opens
    // the same process several times for one record. Linux hands out ids in turn, so
    // an id names a new process only after the whole range has been used, far later
    // than that. After the moment the process is opened afresh and read anew. A fresh
    // directory takes over what the open process snapshot read of the process, once.
    // The open reads the process's stat (or takes the snapshot's and reads the status),
    // which says which process the directory is: the one that started at that time.
    procfs::ProcResult OpenDirectory(DWORD processId, std::shared_ptr<CProcessDirectory>& directory);
    void TakeSnapshotReads(CProcessDirectory& directory);
    // Where a file of an open process is read from. The reads right after the open, in
    // a row, take its path below /proc, as the snapshot does: the id cannot name
    // another process so soon. A later read first pins the process: its directory is
    // opened, and kept, when the process in it started at the time the open's stat
    // says; otherwise the process is gone, and every read through the pinned
    // directory fails once it has ended.
    procfs::ProcResult ReachFile(CProcessDirectory& directory, const char* file, int& at, const char*& name);
    procfs::ProcResult PinDirectory(CProcessDirectory& directory);
    // Reads a whole file of an open process into m_buffer.
    procfs::ProcResult ReadProcessFile(CProcessDirectory& directory, const char* file, std::size_t maxBytes);
    CProcessHandle* ProcessOf(HANDLE process);
    procfs::ProcResult ListProcessIds(std::vector<DWORD>& processIds);
    // Each file of a directory is read at its first use; later uses get that answer.
    procfs::ProcResult LoadExecutable(CProcessDirectory& directory);
    procfs::ProcResult LoadStat(CProcessDirectory& directory);
    procfs::ProcResult LoadStatus(CProcessDirectory& directory);
    procfs::ProcResult LoadCommandLine(CProcessDirectory& directory);
    procfs::ProcResult LoadImage(CProcessDirectory& directory);
    std::optional<procfs::TaskCount> ReadTaskCount();
    procfs::ProcResult LoadModules(const std::shared_ptr<CProcessDirectory>& opened);
    // The error of a failed read of the executable or the maps. The kernel shows both
    // only to who may read the process's memory: to others they are denied. A process
    // without them is gone (its stat is gone too) or has none (kernel thread, zombie).
    DWORD ModuleError(CProcessDirectory& directory, procfs::ProcResult result);
    bool FillSnapshotProcess(DWORD processId, ToolhelpProcess& entry, CProcessDirectory& reads);
    // One step of a process or module snapshot walk; first starts it over.
    template <typename Record>
    BOOL SnapshotStep(HANDLE snapshot, Record* entry, bool first);
    void FillModule(const CSnapshotHandle& snapshot, std::size_t index, MODULEENTRY32W& entry);
    // A module handle is the module's place in the process's list, counted from 1.
    static HMODULE ModuleHandle(std::size_t index) { return reinterpret_cast<HMODULE>(index + 1); }
    static std::size_t ModuleIndex(HMODULE module) { return reinterpret_cast<std::uintptr_t>(module) - 1; }
    FILETIME TicksToFileTime(std::uint64_t ticks, std::uint64_t offset) const;

    CSystem& m_system;
    CLinuxCore& m_core;
    std::string m_procRoot;
    MillisecondClock m_clock;
    CFileDescriptor m_procFd;
    bool m_hasBootTime = false;
    std::uint64_t m_bootTime = 0;  // seconds since 1970
    std::uint64_t m_ticksPerSecond = 100;

    std::mutex m_mutex;
    CLinuxHandles m_handles;
    std::string m_buffer;  // reused for every file read
    char m_path[32] = {};  // "PID/file" of the read ReachFile last placed
    std::vector<std::string> m_mappings;  // reused for every module list
    std::vector<DWORD> m_ids;
    // The list EnumProcesses answered last. A caller whose buffer it filled asks again
    // at once with a bigger one (the PSAPI walk grows its buffer step by step): that
    // retry is answered from this list, without listing /proc again, when it comes
    // within the moment and the task count shows that no process started or ended
    // since the list was made.
    struct ListedIds {
        std::vector<DWORD> ids;
        std::uint64_t listedAt = 0;
        std::optional<procfs::TaskCount> tasks;  // before the listing; none: unknown
        bool filledBuffer = false;
    } m_listed;
    std::shared_ptr<CProcessDirectory> m_recent;
    HANDLE m_processSnapshot = nullptr;  // the last process snapshot made, while open

    // The module list last read, for module handles used through another handle of
    // the same process opened after the moment (the PSAPI module walk opens the
    // process once per module, and may take its time over each).
    struct ModuleCache {
        std::shared_ptr<const CProcessDirectory> directory;  // that read the list
        std::uint64_t startTime = 0;  // 0: unknown, matches nothing
    } m_moduleCache;
};

}  // namespace sys
