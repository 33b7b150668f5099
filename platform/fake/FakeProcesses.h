// SPDX-License-Identifier: GPL-2.0-or-later
// The fake's processes: what a test scripts about each process (ids, names, modules,
// owner, times, memory counters, the memory image holding its command line, what
// fails), and the process calls answered from that script with the buffer rules,
// handles and error codes of the real calls. Every handle handed out is counted until
// it is closed, so a test can tell that the code under test released them all.
#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fake/CallConventions.h"
#include "platform/fake/ProcessImage.h"
#include "platform/Types.h"

namespace sys {

struct FakeModule {
    std::wstring path;
    bool nameReadable = true;  // false: GetModuleFileNameExW fails for this module
};

struct FakeProcess {
    DWORD id = 0;
    DWORD parentId = 0;
    // The process snapshot's executable name; when empty, the last part of the first
    // module's path.
    std::wstring exeName;
    std::vector<FakeModule> modules;  // the executable first

    // Not ERROR_SUCCESS: OpenProcess fails with this error.
    DWORD openError = ERROR_SUCCESS;
    bool moduleSnapshot = true;  // false: no module snapshot can be taken of it
    bool moduleList = true;      // false: the module handles cannot be listed
    // This many opens and module snapshots of the process succeed; it ends at the next
    // one, or right after a process list that finds it at 0 was taken. -1: it runs on.
    // Handles already open then work as far as a handle to an ended process does
    // (times and token yes, modules and memory no).
    int callsBeforeExit = -1;

    // The owner: the account LookupAccountSidW names for the token's user. Empty: the
    // user cannot be mapped to an account (ERROR_NONE_MAPPED).
    std::wstring account;
    std::wstring domain = L"NT AUTHORITY";
    bool tokenOpens = true;     // false: OpenProcessToken fails, access denied
    bool tokenReadable = true;  // false: GetTokenInformation fails, access denied

    FILETIME creationTime = {};
    FILETIME exitTime = {};
    FILETIME kernelTime = {};
    FILETIME userTime = {};
    bool timesReadable = true;

    SIZE_T peakWorkingSetSize = 0;
    SIZE_T workingSetSize = 0;
    bool memoryInfoReadable = true;

    // The memory the command line is read from, and whether the native query answers.
    // A process is a 32-bit one unless a test says otherwise: on a 64-bit build the
    // native query reports it as a WOW64 process.
    CProcessImage image;
    bool basicInformation = true;

    void SetCommandLine(std::wstring_view commandLine) { image = CProcessImage::WithCommandLine(commandLine); }
    // A process of the build's own pointer size (64-bit on a 64-bit build).
    void SetNativeCommandLine(std::wstring_view commandLine)
    {
        image = CProcessImage::NativeWithCommandLine(commandLine);
    }
    FakeProcess& AddModule(std::wstring path);
};

enum class FakeHandleKind { Process, ProcessSnapshot, ModuleSnapshot, Token };

class CFakeProcesses {
public:
    CFakeProcesses();
    CFakeProcesses(const CFakeProcesses&) = delete;
    CFakeProcesses& operator=(const CFakeProcesses&) = delete;

    // A running process whose executable is its first module; listed in the order added.
    FakeProcess& Add(DWORD id, std::wstring executablePath);
    // The system idle process: id 0, snapshot name "[System Process]", no modules, and
    // it cannot be opened (ERROR_INVALID_PARAMETER).
    FakeProcess& AddIdleProcess();
    // A process that was added, ended or not; null for an unknown id.
    FakeProcess* Find(DWORD id);
    // Ends a process now: new lists and snapshots leave it out and it cannot be opened.
    void End(DWORD id);

    // Whole calls that fail: ERROR_SUCCESS (the default) lets them work.
    void SetEnumProcessesError(DWORD error) { m_enumProcessesError = error; }
    void SetProcessSnapshotError(DWORD error) { m_processSnapshotError = error; }

    // Handles of this fake not yet closed, of every kind or of one.
    std::size_t OpenHandleCount() const { return m_handles.size(); }
    std::size_t OpenHandleCount(FakeHandleKind kind) const;
    // CloseHandle calls with a handle that was not open.
    int BadCloseCount() const { return m_badCloses; }
    // Successful OpenProcess calls so far.
    int OpenProcessCount() const { return m_opens; }
    // The buffer sizes in bytes passed to EnumProcesses and to the module-list call.
    const std::vector<DWORD>& EnumProcessesBufferSizes() const { return m_enumProcessesSizes; }
    const std::vector<DWORD>& ModuleListBufferSizes() const { return m_moduleListSizes; }

    // The handle a module has in every process: its place in the module list decides.
    static HMODULE ModuleHandle(std::size_t index);

    // The calls.
    BOOL CloseHandle(HANDLE handle);
    BOOL EnumProcesses(DWORD* processIds, DWORD bytes, DWORD* bytesReturned);
    BOOL KestroveModules(HANDLE process, HMODULE* modules, DWORD bytes, DWORD* bytesNeeded);
    DWORD GetModuleFileNameExW(HANDLE process, HMODULE module, LPWSTR fileName, DWORD size);
    BOOL GetProcessMemoryInfo(HANDLE process, PPROCESS_MEMORY_COUNTERS counters, DWORD bytes);
    HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD processId, DWORD currentProcessId);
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

private:
    struct Entry {
        FakeProcess process;
        bool running = true;
    };
    struct Handle {
        FakeHandleKind kind = FakeHandleKind::Process;
        DWORD processId = 0;
        DWORD access = 0;
        std::vector<ToolhelpProcess> processes;
        std::vector<ToolhelpModule> modules;
        std::size_t next = 0;
    };

    Entry* FindEntry(DWORD id);
    Entry* Running(DWORD id);
    // Counts one open or module snapshot against the calls the process has left.
    void CountCall(Entry& entry);
    HANDLE NewHandle(Handle handle);
    Handle* FindHandle(HANDLE handle, FakeHandleKind kind);
    // The process behind a process handle with all of the access rights asked; sets
    // the last error and returns null otherwise.
    Entry* ProcessOf(HANDLE process, DWORD access);
    // One step of a process or module snapshot walk; first starts it over.
    template <typename Record>
    BOOL SnapshotStep(HANDLE snapshot, Record* entry, bool first);

    std::deque<Entry> m_processes;  // a deque: scripts keep references to what Add returned
    std::map<HANDLE, Handle> m_handles;
    std::uintptr_t m_nextHandle = 0x1000;
    int m_badCloses = 0;
    int m_opens = 0;
    DWORD m_enumProcessesError = ERROR_SUCCESS;
    DWORD m_processSnapshotError = ERROR_SUCCESS;
    std::vector<DWORD> m_enumProcessesSizes;
    std::vector<DWORD> m_moduleListSizes;
};

}  // namespace sys
