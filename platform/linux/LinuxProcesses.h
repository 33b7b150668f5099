// SPDX-License-Identifier: GPL-2.0-or-later
// The process calls on Linux, from /proc: PSAPI and Toolhelp over the process
// directories, a process handle on a directory descriptor, the command line offered
// as the process image the engine reads, the owner from the effective uid, the times
// from stat and the boot time, the working set from status.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Types.h"
#include "platform/linux/FileDescriptor.h"
#include "platform/linux/LinuxHandles.h"

namespace sys {

class CSystem;
class CLinuxCore;

class CLinuxProcesses {
public:
    // Milliseconds of a monotonic clock: when a read of a moment ago still serves.
    using Clock = std::function<std::uint64_t()>;
    static std::uint64_t MonotonicMilliseconds();

    // procRoot is where the process directories are ("/proc"; tests use a copy).
    CLinuxProcesses(CSystem& system, CLinuxCore& core, const std::string& procRoot = "/proc",
                    Clock clock = MonotonicMilliseconds);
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
    // The directory of a process. The one opened last is handed out again (a walk opens
    // the same process several times in a row); reused tells the caller so, who tries
    // again with a fresh one when the reads show that process has ended, as its id may
    // name a new process by now.
    procfs::ProcResult OpenDirectory(DWORD processId, bool mayReuse, std::shared_ptr<CProcessDirectory>& directory,
                                     bool& reused);
    // Reads the executable link of a directory; recent: a read of a moment ago serves.
    procfs::ProcResult ReadExecutable(CProcessDirectory& directory, bool recent = false);
    CProcessHandle* ProcessOf(HANDLE process);
    procfs::ProcResult ListProcessIds(std::vector<DWORD>& processIds);
    procfs::ProcResult LoadExecutable(CProcessHandle& process);
    procfs::ProcResult LoadStat(CProcessHandle& process);
    procfs::ProcResult LoadStatus(CProcessHandle& process);
    procfs::ProcResult LoadImage(CProcessHandle& process);
    procfs::ProcResult LoadModules(CProcessHandle& process);
    // A process whose executable is unknown: gone (its stat is gone too) or without
    // one (kernel thread, zombie).
    DWORD NoExecutableError(int directory);
    bool FillSnapshotProcess(DWORD processId, ToolhelpProcess& entry);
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
    Clock m_clock;
    CFileDescriptor m_procFd;
    bool m_hasBootTime = false;
    std::uint64_t m_bootTime = 0;  // seconds since 1970
    std::uint64_t m_ticksPerSecond = 100;

    std::mutex m_mutex;
    CLinuxHandles m_handles;
    std::string m_buffer;  // reused for every file read
    std::vector<DWORD> m_ids;
    DWORD m_recentProcessId = 0;
    std::shared_ptr<CProcessDirectory> m_recentDirectory;

    // The module list last read, for module handles used through another handle of
    // the same process (the PSAPI module walk opens the process once per module).
    struct ModuleCache {
        DWORD processId = 0;
        std::shared_ptr<CProcessDirectory> directory;  // the same object: the same process
        std::uint64_t startTime = 0;
        std::vector<std::string> modules;
    } m_moduleCache;
};

}  // namespace sys
