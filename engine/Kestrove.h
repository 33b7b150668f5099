// SPDX-License-Identifier: GPL-2.0-or-later
// The process inspection engine: walks the running processes (or the emulated ones)
// and their modules through one of two back ends, PSAPI or Toolhelp, and reads the
// details of each process into one record that the caller reuses step by step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/ScopedHandle.h"
#include "engine/ScopedLibrary.h"
#include "platform/Types.h"

// The back end, as bits; availability is reported with the same bits. Both (3) acts
// as Toolhelp.
struct EnumMethod {
    static constexpr std::int32_t None = 0;
    static constexpr std::int32_t Psapi = 1;
    static constexpr std::int32_t Toolhelp = 2;
    static constexpr std::int32_t Both = 3;
};

// What the engine reads besides names and ids; any combination may be set.
struct EngineOption {
    static constexpr std::uint32_t Owner = 2;
    static constexpr std::uint32_t CommandLine = 4;
    static constexpr std::uint32_t Modules = 8;
    static constexpr std::uint32_t VersionInfo = 16;
};

class CKestrove {
public:
    // Record texts live in fixed buffers of this many characters, terminator included.
    static constexpr std::size_t kTextCapacity = 256;

    // Copies text (up to its first zero) into a record buffer and terminates it, cut
    // to at most kTextCapacity - 1 UTF-16 units and never inside a surrogate pair.
    static void CopyText(wchar_t (&buffer)[kTextCapacity], std::wstring_view text);

    // The text of a record buffer: up to its terminator, never past the buffer.
    static std::wstring_view TextOf(const wchar_t (&buffer)[kTextCapacity]);

    struct CModuleEntry {
        CModuleEntry();
        CModuleEntry(const CModuleEntry& other);
        CModuleEntry(CModuleEntry&& other) noexcept;
        CModuleEntry& operator=(const CModuleEntry& other);
        CModuleEntry& operator=(CModuleEntry&& other) noexcept;
        virtual ~CModuleEntry();

        wchar_t fileName[kTextCapacity];  // full path, or "N/A (error)"
        std::wstring companyName;
        std::wstring fileDescription;
    };

    struct CProcessEntry {
        CProcessEntry();
        CProcessEntry(const CProcessEntry&) = delete;
        CProcessEntry& operator=(const CProcessEntry&) = delete;
        virtual ~CProcessEntry();

        // Full path of the executable, its bare name (Toolhelp fallback), the emulated
        // name, or one of the error texts.
        wchar_t fileName[kTextCapacity];
        // The command line as the process holds it; null when not read.
        std::unique_ptr<wchar_t[]> commandLine;
        // The owner's account without its domain; empty when unknown.
        wchar_t accountName[kTextCapacity];
        DWORD processId = 0;
        std::wstring companyName;
        std::wstring fileDescription;
        DWORD parentProcessId = 0;
        FILETIME userTime = {};
        FILETIME kernelTime = {};
        FILETIME creationTime = {};  // zero: the times of this process are unknown
        FILETIME exitTime = {};
        SIZE_T peakWorkingSetSize = 0;
        SIZE_T workingSetSize = 0;
        std::vector<CModuleEntry> modules;  // executable first; only ever appended to
    };

    CKestrove();
    CKestrove(const CKestrove&) = delete;
    CKestrove& operator=(const CKestrove&) = delete;
    virtual ~CKestrove();

    // Back ends and options.
    std::int32_t AvailableBackEnds() const;
    std::int32_t ChooseBackEnd(std::int32_t requested);
    std::int32_t CurrentBackEnd() const { return m_method; }
    void SetOption(std::uint32_t bits, int on);
    std::uint32_t Options() const { return m_options; }

    // The process walk: FirstProcess once, then NextProcess until it returns false.
    bool FirstProcess(CProcessEntry& record);
    bool NextProcess(CProcessEntry& record);

    // Steps of the live walk, usable on their own.
    bool ReadProcessById(DWORD processId, CProcessEntry& record);
    bool FindMainModule(DWORD processId, DWORD moduleId, MODULEENTRY32W& found);
    void CollectModules(DWORD processId, CProcessEntry& record);
    bool FirstModule(DWORD processId, CModuleEntry& module);
    bool NextModule(DWORD processId, CModuleEntry& module);
    bool ReadModuleByHandle(DWORD processId, HMODULE moduleHandle, CModuleEntry& module);
    static void ReadVersionTexts(const wchar_t* path, std::wstring& company, std::wstring& description);
    // The same, read once per file in a listing: a thousand processes of one program,
    // and the same libraries in every process, ask for one file's texts again and
    // again. A new listing (FirstProcess) reads each file afresh.
    void ReadVersionTextsOnce(const wchar_t* path, std::wstring& company, std::wstring& description);
    void ReadMemoryCounters(HANDLE process, CProcessEntry& record);
    void ReadProcessDetails(HANDLE process, CProcessEntry& record);

    // How many entries the next id or handle buffer is made for.
    DWORD Capacity() const { return m_capacity; }

private:
    using EnumProcessesFn = BOOL(WINAPI*)(DWORD*, DWORD, DWORD*);
    using ModuleListFn = BOOL(WINAPI*)(HANDLE, HMODULE*, DWORD, DWORD*);
    using ModuleFileNameFn = DWORD(WINAPI*)(HANDLE, HMODULE, LPWSTR, DWORD);
    using MemoryInfoFn = BOOL(WINAPI*)(HANDLE, PPROCESS_MEMORY_COUNTERS, DWORD);
    using SnapshotFn = HANDLE(WINAPI*)(DWORD, DWORD);
    using ProcessStepFn = BOOL(WINAPI*)(HANDLE, LPPROCESSENTRY32W);
    using ModuleStepFn = BOOL(WINAPI*)(HANDLE, LPMODULEENTRY32W);

    bool Toolhelp() const { return (m_method & EnumMethod::Toolhelp) != 0; }
    bool HasOption(std::uint32_t bit) const { return (m_options & bit) != 0; }

    template <typename T, typename ListCall>
    std::int32_t ListIntoBuffer(std::unique_ptr<T[]>& buffer, T*& cursor, ListCall listCall);
    bool BeginStep(CProcessEntry& record);
    bool FinishLiveStep(bool stepTaken, CProcessEntry& record);
    bool PsapiFirstProcess(CProcessEntry& record);
    bool PsapiNextProcess(CProcessEntry& record);
    bool ToolhelpFirstProcess(CProcessEntry& record);
    bool ToolhelpNextProcess(CProcessEntry& record);
    bool ToolhelpProcessRecord(CProcessEntry& record);
    void FillModuleFromSnapshot(CModuleEntry& module);
    void ReadCommandLine(HANDLE process, CProcessEntry& record);
    void ReadOwner(HANDLE process, CProcessEntry& record);

    std::int32_t m_method = EnumMethod::None;
    CScopedLibrary m_hPsapi;
    DWORD m_capacity = 256;
    std::unique_ptr<DWORD[]> m_processIds;
    DWORD* m_processCursor = nullptr;
    std::int32_t m_processesLeft = 0;
    std::int32_t m_modulesLeft = 0;
    std::unique_ptr<HMODULE[]> m_moduleHandles;
    HMODULE* m_moduleCursor = nullptr;
    EnumProcessesFn m_enumProcesses = nullptr;
    ModuleListFn m_moduleList = nullptr;
    ModuleFileNameFn m_moduleFileName = nullptr;
    MemoryInfoFn m_memoryInfo = nullptr;
    CScopedHandle m_hProcessSnapshot;
    CScopedHandle m_hModuleSnapshot;
    CScopedLibrary m_hKernel32;
    PROCESSENTRY32W m_processEntry32 = {};
    MODULEENTRY32W m_moduleEntry32 = {};
    SnapshotFn m_createSnapshot = nullptr;
    ProcessStepFn m_process32First = nullptr;
    ProcessStepFn m_process32Next = nullptr;
    ModuleStepFn m_module32First = nullptr;
    ModuleStepFn m_module32Next = nullptr;
    std::uint32_t m_options = 0;
    // The version texts read in this listing: company and description by path.
    std::unordered_map<std::wstring, std::pair<std::wstring, std::wstring>> m_versionTexts;
};
