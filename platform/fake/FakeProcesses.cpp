// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/fake/FakeProcesses.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <type_traits>

#include "platform/fake/CallConventions.h"
#include "platform/System.h"

namespace sys {

namespace {

// Module listing, module file names and memory counters need both of these rights on the handle.
// ProcessOf fails with ERROR_ACCESS_DENIED if either is missing.
constexpr DWORD kQueryAndRead = PROCESS_QUERY_INFORMATION | PROCESS_VM_READ;

// The fake's security identifier: revision 1, one sub-authority (the id of the
// process whose token it came from), and an authority no real system uses.
constexpr std::size_t kSidSize = 12;
// GetTokenInformation writes these six bytes at offset 2 of every identifier it builds. They sit
// after the revision and sub-authority count and before the 4-byte process id at offset 8 (2 + 6 +
// 4 = 12 bytes). LookupAccountSidW names only identifiers that carry them.
constexpr std::uint8_t kSidAuthority[6] = {'K', 'S', 'T', 'R', 'V', '1'};

// Sets the last error and returns FALSE, so a call can end with return Fail(...). In the
// DWORD-returning GetModuleFileNameExW that FALSE becomes the 0 that signals failure.
BOOL Fail(DWORD error)
{
    sys::SetLastError(error);
    return FALSE;
}

// Returns the part after the last backslash or forward slash: C:/Tools/app.exe gives app.exe. A
// path without a separator comes back whole, and one ending in a separator gives an empty name.
std::wstring_view BaseName(std::wstring_view path)
{
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

// The new module goes after the executable, so its handle is ModuleHandle of its index in the
// list. Returning the process lets a script chain several calls.
FakeProcess& FakeProcess::AddModule(std::wstring path)
{
    modules.push_back(FakeModule{std::move(path), true});
    return *this;
}

CFakeProcesses::CFakeProcesses() = default;

// exeName stays empty, so the process snapshot names the process after the last part of this path.
// If two processes share an id, FindEntry and every call built on it see only the one added first.
FakeProcess& CFakeProcesses::Add(DWORD id, std::wstring executablePath)
{
    Entry entry;
    entry.process.id = id;
    entry.process.modules.push_back(FakeModule{std::move(executablePath), true});
    m_processes.push_back(std::move(entry));
    return m_processes.back().process;
}

// It counts as running, so it shows up in EnumProcesses and process snapshots, but openError makes
// OpenProcess and module snapshots of it fail. The explicit exeName keeps the snapshot from
// reading a first module it does not have.
FakeProcess& CFakeProcesses::AddIdleProcess()
{
    Entry entry;
    entry.process.id = 0;
    entry.process.exeName = L"[System Process]";
    entry.process.openError = ERROR_INVALID_PARAMETER;
    m_processes.push_back(std::move(entry));
    return m_processes.back().process;
}

FakeProcess* CFakeProcesses::Find(DWORD id)
{
    Entry* entry = FindEntry(id);
    return entry == nullptr ? nullptr : &entry->process;
}

// An unknown id is ignored. Handles already open stay open and keep working as far as each call
// allows for an ended process.
void CFakeProcesses::End(DWORD id)
{
    if (Entry* entry = FindEntry(id)) {
        entry->running = false;
    }
}

std::size_t CFakeProcesses::OpenHandleCount(FakeHandleKind kind) const
{
    return static_cast<std::size_t>(
        std::count_if(m_handles.begin(), m_handles.end(), [kind](const auto& h) { return h.second.kind == kind; }));
}

// Index 0, the executable, is 0x00400000, index 1 is 0x00410000, and so on in steps of 0x10000.
// That step is the size module snapshots give each module, so no two modules overlap.
HMODULE CFakeProcesses::ModuleHandle(std::size_t index)
{
    return reinterpret_cast<HMODULE>(std::uintptr_t{0x00400000} + index * 0x10000);
}

CFakeProcesses::Entry* CFakeProcesses::FindEntry(DWORD id)
{
    for (Entry& entry : m_processes) {
        if (entry.process.id == id) {
            return &entry;
        }
    }
    return nullptr;
}

// This lookup is where a process with no calls left ends. With callsBeforeExit at 2, two opens
// bring it to 0, and the third lookup ends the process and fails. -1 never reaches 0 because
// CountCall leaves negative counts alone.
CFakeProcesses::Entry* CFakeProcesses::Running(DWORD id)
{
    Entry* entry = FindEntry(id);
    if (entry == nullptr || !entry->running) {
        return nullptr;
    }
    if (entry->process.callsBeforeExit == 0) {
        // Its calls are used up: it ends now, before this one.
        entry->running = false;
        return nullptr;
    }
    return entry;
}

void CFakeProcesses::CountCall(Entry& entry)
{
    // Only positive counts go down: -1 stays unlimited, and 0 is left for Running to act on.
    int& left = entry.process.callsBeforeExit;
    if (left > 0) {
        --left;
    }
}

HANDLE CFakeProcesses::NewHandle(Handle handle)
{
    // Values start at 0x1000 and rise by 4 with no reuse, so a closed handle is never handed out
    // again and stays invalid for every call.
    HANDLE value = reinterpret_cast<HANDLE>(m_nextHandle);
    m_nextHandle += 4;
    m_handles.emplace(value, std::move(handle));
    return value;
}

CFakeProcesses::Handle* CFakeProcesses::FindHandle(HANDLE handle, FakeHandleKind kind)
{
    auto it = m_handles.find(handle);
    if (it == m_handles.end()) {
        return nullptr;
    }
    // The two snapshot kinds stand in for each other because a snapshot taken with both flags is
    // stored as a process snapshot yet also holds modules. Each walk then reads only its own list,
    // which may be empty. Any other kind must match exactly.
    const FakeHandleKind found = it->second.kind;
    const bool snapshot = found == FakeHandleKind::ProcessSnapshot || found == FakeHandleKind::ModuleSnapshot;
    const bool wantSnapshot = kind == FakeHandleKind::ProcessSnapshot || kind == FakeHandleKind::ModuleSnapshot;
    if (found == kind || (snapshot && wantSnapshot)) {
        return &it->second;
    }
    return nullptr;
}

CFakeProcesses::Entry* CFakeProcesses::ProcessOf(HANDLE process, DWORD access)
{
    Handle* handle = FindHandle(process, FakeHandleKind::Process);
    if (handle == nullptr) {
        Fail(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // The handle must carry every right asked for, not just one. The entry comes back even when
    // the process has ended; each caller decides whether that matters.
    if ((handle->access & access) != access) {
        Fail(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return FindEntry(handle->processId);
}

BOOL CFakeProcesses::CloseHandle(HANDLE handle)
{
    // Handles of any kind close here. A second close of the same handle, or a handle never issued,
    // counts as a bad close.
    if (m_handles.erase(handle) == 0) {
        ++m_badCloses;
        return Fail(ERROR_INVALID_HANDLE);
    }
    return TRUE;
}

BOOL CFakeProcesses::EnumProcesses(DWORD* processIds, DWORD bytes, DWORD* bytesReturned)
{
    // The size is recorded before any check, so a test sees it even for a failing call. A scripted
    // error then fails the call before its arguments are looked at, and a null id buffer passes
    // only with a size of 0.
    m_enumProcessesSizes.push_back(bytes);
    if (m_enumProcessesError != ERROR_SUCCESS) {
        return Fail(m_enumProcessesError);
    }
    if (bytesReturned == nullptr || (processIds == nullptr && bytes != 0)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    std::vector<DWORD> ids;
    for (Entry& entry : m_processes) {
        if (!entry.running) {
            continue;
        }
        ids.push_back(entry.process.id);
        // A process with no calls left is still listed this time and ends right after, so the next
        // list leaves it out.
        if (entry.process.callsBeforeExit == 0) {
            entry.running = false;
        }
    }
    *bytesReturned = CopyListOut(std::span<const DWORD>(ids), processIds, bytes);
    return TRUE;
}

BOOL CFakeProcesses::KestroveModules(HANDLE process, HMODULE* modules, DWORD bytes, DWORD* bytesNeeded)
{
    // The size is recorded first, as for EnumProcesses. Listing does not count against
    // callsBeforeExit. An ended process, or one scripted without a module list, fails with
    // ERROR_PARTIAL_COPY.
    m_moduleListSizes.push_back(bytes);
    Entry* entry = ProcessOf(process, kQueryAndRead);
    if (entry == nullptr) {
        return FALSE;
    }
    if (!entry->running || !entry->process.moduleList) {
        return Fail(ERROR_PARTIAL_COPY);
    }
    if (bytesNeeded == nullptr || (modules == nullptr && bytes != 0)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    // bytesNeeded is the full list size whatever buffer was given. Three modules on a 64-bit build
    // need 24 bytes, so a caller can compare it with bytes to see whether it got them all.
    const std::size_t count = entry->process.modules.size();
    CopyListOut(count, ModuleHandle, modules, bytes);
    *bytesNeeded = static_cast<DWORD>(count * sizeof(HMODULE));
    return TRUE;
}

DWORD CFakeProcesses::GetModuleFileNameExW(HANDLE process, HMODULE module, LPWSTR fileName, DWORD size)
{
    Entry* entry = ProcessOf(process, kQueryAndRead);
    if (entry == nullptr) {
        return 0;
    }
    if (!entry->running) {
        return Fail(ERROR_PARTIAL_COPY);
    }
    const std::vector<FakeModule>& modules = entry->process.modules;
    std::size_t index = modules.size();
    // A null module means the executable. Any other handle must be one ModuleHandle gives for an
    // index within this process's list; otherwise the call fails with ERROR_INVALID_HANDLE.
    if (module == nullptr) {
        index = 0;  // the executable
    } else {
        for (std::size_t i = 0; i < modules.size(); ++i) {
            if (ModuleHandle(i) == module) {
                index = i;
                break;
            }
        }
    }
    if (index >= modules.size()) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    if (!modules[index].nameReadable) {
        return Fail(ERROR_PARTIAL_COPY);
    }
    if (fileName == nullptr || size == 0) {
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    // A longer name is cut and terminated; the call still succeeds.
    const DWORD count = CopyTextCut(modules[index].path, fileName, size);
    // A cut is detected when fewer characters came back than the path holds. Only then is
    // ERROR_INSUFFICIENT_BUFFER left as the last error.
    if (count < modules[index].path.size()) {
        sys::SetLastError(ERROR_INSUFFICIENT_BUFFER);
    }
    return count;
}

BOOL CFakeProcesses::GetProcessMemoryInfo(HANDLE process, PPROCESS_MEMORY_COUNTERS counters, DWORD bytes)
{
    Entry* entry = ProcessOf(process, kQueryAndRead);
    if (entry == nullptr) {
        return FALSE;
    }
    // A buffer too small for the whole structure fails before the readable flag is consulted. On
    // success the block is zeroed and cb is set, and only the two working-set sizes come from the
    // script.
    if (counters == nullptr || bytes < sizeof(PROCESS_MEMORY_COUNTERS)) {
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    if (!entry->process.memoryInfoReadable) {
        return Fail(ERROR_ACCESS_DENIED);
    }
    *counters = PROCESS_MEMORY_COUNTERS{};
    counters->cb = sizeof(PROCESS_MEMORY_COUNTERS);
    counters->PeakWorkingSetSize = entry->process.peakWorkingSetSize;
    counters->WorkingSetSize = entry->process.workingSetSize;
    return TRUE;
}

HANDLE CFakeProcesses::CreateToolhelp32Snapshot(DWORD flags, DWORD processId, DWORD currentProcessId)
{
    // At least one of the two flags must be set; other flag bits are ignored.
    if ((flags & (TH32CS_SNAPPROCESS | TH32CS_SNAPMODULE)) == 0) {
        Fail(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    Handle snapshot;
    // With both flags the handle is stored as a process snapshot and holds both lists. FindHandle
    // lets a module walk use it too.
    snapshot.kind = (flags & TH32CS_SNAPPROCESS) != 0 ? FakeHandleKind::ProcessSnapshot : FakeHandleKind::ModuleSnapshot;
    if ((flags & TH32CS_SNAPMODULE) != 0) {
        // A processId of 0 means the caller's own process, passed in as currentProcessId. The
        // module part runs first and uses one of the process's calls. A module failure therefore
        // returns before the scripted process-snapshot error is checked.
        const DWORD id = processId == 0 ? currentProcessId : processId;
        Entry* entry = Running(id);
        if (entry == nullptr) {
            Fail(ERROR_INVALID_PARAMETER);
            return INVALID_HANDLE_VALUE;
        }
        // openError is checked after Running, so an ended process reports ERROR_INVALID_PARAMETER
        // rather than its own scripted error.
        if (entry->process.openError != ERROR_SUCCESS) {
            Fail(entry->process.openError);
            return INVALID_HANDLE_VALUE;
        }
        if (!entry->process.moduleSnapshot) {
            Fail(ERROR_PARTIAL_COPY);
            return INVALID_HANDLE_VALUE;
        }
        CountCall(*entry);
        const std::vector<FakeModule>& modules = entry->process.modules;
        for (std::size_t i = 0; i < modules.size(); ++i) {
            const HMODULE handle = ModuleHandle(i);
            // Each module's base address is its handle and its size is 0x10000, matching the
            // spacing ModuleHandle uses.
            snapshot.modules.push_back(ToolhelpModule{id, handle, reinterpret_cast<BYTE*>(handle), 0x10000,
                                                      std::wstring(BaseName(modules[i].path)), modules[i].path});
        }
        snapshot.processId = id;
    }
    if ((flags & TH32CS_SNAPPROCESS) != 0) {
        if (m_processSnapshotError != ERROR_SUCCESS) {
            Fail(m_processSnapshotError);
            return INVALID_HANDLE_VALUE;
        }
        for (Entry& entry : m_processes) {
            if (!entry.running) {
                continue;
            }
            const FakeProcess& p = entry.process;
            // A scripted exeName wins. With no exeName and no modules the name is empty, rather
            // than read from a missing first module.
            const std::wstring_view name =
                !p.exeName.empty() || p.modules.empty() ? std::wstring_view(p.exeName) : BaseName(p.modules[0].path);
            snapshot.processes.push_back(ToolhelpProcess{p.id, p.parentId, 1, std::wstring(name)});
            // As in EnumProcesses, a process at 0 appears in this snapshot and ends afterwards.
            if (p.callsBeforeExit == 0) {
                entry.running = false;
            }
        }
    }
    return NewHandle(std::move(snapshot));
}

BOOL CFakeProcesses::Process32FirstW(HANDLE snapshot, LPPROCESSENTRY32W entry)
{
    return SnapshotStep(snapshot, entry, true);
}

BOOL CFakeProcesses::Process32NextW(HANDLE snapshot, LPPROCESSENTRY32W entry)
{
    return SnapshotStep(snapshot, entry, false);
}

BOOL CFakeProcesses::Module32FirstW(HANDLE snapshot, LPMODULEENTRY32W entry)
{
    return SnapshotStep(snapshot, entry, true);
}

BOOL CFakeProcesses::Module32NextW(HANDLE snapshot, LPMODULEENTRY32W entry)
{
    return SnapshotStep(snapshot, entry, false);
}

template <typename Record>
BOOL CFakeProcesses::SnapshotStep(HANDLE snapshot, Record* entry, bool first)
{
    // The record type picks the list: process records walk the process list, module records the
    // module list. The cursor lives in the handle, so walks over different snapshots do not
    // disturb each other. Any error ToolhelpStep returns becomes the last error.
    constexpr bool kProcesses = std::is_same_v<Record, PROCESSENTRY32W>;
    Handle* handle =
        FindHandle(snapshot, kProcesses ? FakeHandleKind::ProcessSnapshot : FakeHandleKind::ModuleSnapshot);
    if (handle == nullptr) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    DWORD error = ERROR_SUCCESS;
    if constexpr (kProcesses) {
        error = ToolhelpStep(handle->processes.size(), handle->next, entry, first,
                             [handle](std::size_t i, Record& record) { FillProcessEntry(handle->processes[i], record); });
    } else {
        error = ToolhelpStep(handle->modules.size(), handle->next, entry, first,
                             [handle](std::size_t i, Record& record) { FillModuleEntry(handle->modules[i], record); });
    }
    if (error != ERROR_SUCCESS) {
        return Fail(error);
    }
    return TRUE;
}

HANDLE CFakeProcesses::OpenProcess(DWORD access, BOOL, DWORD processId)
{
    // The inherit flag is ignored, and the access asked for is stored as given; only the calls
    // that use the handle check it. An unknown or ended id fails with ERROR_INVALID_PARAMETER.
    // Only a successful open uses one of the process's calls and counts in OpenProcessCount.
    Entry* entry = Running(processId);
    if (entry == nullptr) {
        Fail(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (entry->process.openError != ERROR_SUCCESS) {
        Fail(entry->process.openError);
        return nullptr;
    }
    CountCall(*entry);
    ++m_opens;
    Handle handle;
    handle.kind = FakeHandleKind::Process;
    handle.processId = processId;
    handle.access = access;
    return NewHandle(std::move(handle));
}

NTSTATUS CFakeProcesses::NtQueryInformationProcess(HANDLE process, PROCESSINFOCLASS infoClass, PVOID info,
                                                   ULONG infoLength, PULONG returnLength)
{
    Handle* handle = FindHandle(process, FakeHandleKind::Process);
    if (handle == nullptr) {
        // Failures here come back as NTSTATUS values; no last error is set.
        return kStatusInvalidHandle;
    }
    if ((handle->access & PROCESS_QUERY_INFORMATION) == 0) {
        return kStatusAccessDenied;
    }
    // Both blocks are made of pointer-sized values, as the caller's build has them.
    const std::size_t expected = infoClass == ProcessBasicInformation ? 6 * sizeof(ULONG_PTR)
                                 : infoClass == ProcessWow64Information ? sizeof(ULONG_PTR)
                                                                         : 0;
    // The length must match exactly. On a 64-bit build basic information takes 48 bytes and the
    // WOW64 query 8; on a 32-bit build they take 24 and 4. Any other class fails as an invalid
    // class.
    if (expected == 0) {
        return kStatusInvalidInfoClass;
    }
    if (info == nullptr || infoLength != expected) {
        return kStatusInfoLengthMismatch;
    }
    const Entry* entry = FindEntry(handle->processId);
    // The process need not be running. A process scripted without basic information reports access
    // denied.
    if (entry == nullptr || !entry->process.basicInformation) {
        return kStatusAccessDenied;
    }
    const CProcessImage& image = entry->process.image;
    if (infoClass == ProcessWow64Information) {
        const auto block = static_cast<ULONG_PTR>(image.Wow64EnvironmentBlock());
        std::memcpy(info, &block, sizeof(block));
    } else {
        // A 32-bit caller is shown the 32-bit environment block of a 32-bit process.
        const std::uint64_t environmentBlock = sizeof(ULONG_PTR) == 4 && image.Wow64EnvironmentBlock() != 0
                                                   ? image.Wow64EnvironmentBlock()
                                                   : image.EnvironmentBlock();
        // The block is built from the process id, the parent id and the chosen environment block
        // address, in the build's native layout.
        const auto block = BasicInformation<NativeProcessImageLayout>(entry->process.id, entry->process.parentId,
                                                                      environmentBlock);
        std::memcpy(info, block.data(), block.size());
    }
    if (returnLength != nullptr) {
        *returnLength = static_cast<ULONG>(expected);
    }
    return kStatusSuccess;
}

BOOL CFakeProcesses::ReadProcessMemory(HANDLE process, LPCVOID address, LPVOID buffer, SIZE_T size,
                                       SIZE_T* bytesRead)
{
    // bytesRead is cleared first, so every failure, including a bad handle, reports 0 bytes
    // copied.
    if (bytesRead != nullptr) {
        *bytesRead = 0;
    }
    Entry* entry = ProcessOf(process, PROCESS_VM_READ);
    if (entry == nullptr) {
        return FALSE;
    }
    if (!entry->running) {
        return Fail(ERROR_PARTIAL_COPY);
    }
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::size_t copied = 0;
    // For a running process, a null buffer copies nothing, which fails with ERROR_PARTIAL_COPY
    // unless size is 0. A size of 0 always succeeds with nothing read.
    if (buffer != nullptr) {
        copied = entry->process.image.Read(at, buffer, size);
    }
    if (bytesRead != nullptr) {
        *bytesRead = copied;
    }
    // Like the real call, a read that runs into memory that cannot be read fails but
    // reports what it copied.
    if (copied < size) {
        return Fail(ERROR_PARTIAL_COPY);
    }
    return TRUE;
}

BOOL CFakeProcesses::OpenProcessToken(HANDLE process, DWORD access, PHANDLE token)
{
    // Needs only PROCESS_QUERY_INFORMATION and does not require the process to be running. The
    // token handle keeps the process id and the access asked for; only GetTokenInformation later
    // checks that access for TOKEN_QUERY.
    Entry* entry = ProcessOf(process, PROCESS_QUERY_INFORMATION);
    if (entry == nullptr) {
        return FALSE;
    }
    if (token == nullptr) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    if (!entry->process.tokenOpens) {
        return Fail(ERROR_ACCESS_DENIED);
    }
    Handle handle;
    handle.kind = FakeHandleKind::Token;
    handle.processId = entry->process.id;
    handle.access = access;
    *token = NewHandle(std::move(handle));
    return TRUE;
}

BOOL CFakeProcesses::GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS infoClass, LPVOID info,
                                         DWORD infoLength, PDWORD returnLength)
{
    Handle* handle = FindHandle(token, FakeHandleKind::Token);
    if (handle == nullptr) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    if ((handle->access & TOKEN_QUERY) == 0) {
        return Fail(ERROR_ACCESS_DENIED);
    }
    // Only TokenUser is answered. A returnLength is required because it is written before the
    // buffer check.
    if (infoClass != TokenUser || returnLength == nullptr) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    const Entry* entry = FindEntry(handle->processId);
    if (entry == nullptr || !entry->process.tokenReadable) {
        return Fail(ERROR_ACCESS_DENIED);
    }
    // The identifier follows the TOKEN_USER that points at it, in the caller's buffer.
    const DWORD needed = static_cast<DWORD>(sizeof(TOKEN_USER) + kSidSize);
    *returnLength = needed;
    // returnLength is already set, so a first call with no buffer learns the size. On a 64-bit
    // build TOKEN_USER is 16 bytes, so 28 are needed; on a 32-bit build 8 + 12 = 20.
    if (info == nullptr || infoLength < needed) {
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    auto* bytes = static_cast<std::uint8_t*>(info);
    std::uint8_t* sid = bytes + sizeof(TOKEN_USER);
    sid[0] = 1;
    sid[1] = 1;
    std::memcpy(sid + 2, kSidAuthority, sizeof(kSidAuthority));
    const std::uint32_t id = entry->process.id;
    std::memcpy(sid + 8, &id, sizeof(id));
    TOKEN_USER user = {};
    // The identifier's pointer leads into the caller's own buffer, so the result is usable only as
    // long as that buffer is kept where it is.
    user.User.Sid = sid;
    user.User.Attributes = 0;
    std::memcpy(bytes, &user, sizeof(user));
    return TRUE;
}

BOOL CFakeProcesses::LookupAccountSidW(LPCWSTR systemName, PSID sid, LPWSTR name, LPDWORD nameSize, LPWSTR domain,
                                       LPDWORD domainSize, PSID_NAME_USE use)
{
    // Only a null or empty system name is looked up; any other name fails with ERROR_NONE_MAPPED.
    if (systemName != nullptr && *systemName != L'\0') {
        return Fail(ERROR_NONE_MAPPED);
    }
    if (sid == nullptr || nameSize == nullptr || domainSize == nullptr || use == nullptr) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    const auto* bytes = static_cast<const std::uint8_t*>(sid);
    // Only identifiers built by GetTokenInformation match: revision 1, one sub-authority and the
    // fake's authority bytes. The id at offset 8 is then looked up among all added processes,
    // ended ones included.
    if (bytes[0] != 1 || bytes[1] != 1 || std::memcmp(bytes + 2, kSidAuthority, sizeof(kSidAuthority)) != 0) {
        return Fail(ERROR_NONE_MAPPED);
    }
    std::uint32_t id = 0;
    std::memcpy(&id, bytes + 8, sizeof(id));
    const Entry* entry = FindEntry(id);
    if (entry == nullptr || entry->process.account.empty()) {
        return Fail(ERROR_NONE_MAPPED);
    }
    const std::wstring& account = entry->process.account;
    const std::wstring& domainName = entry->process.domain;
    // When CopyNamePairOut reports failure, the call fails with ERROR_INSUFFICIENT_BUFFER and use
    // is left unwritten.
    if (!CopyNamePairOut(account, name, *nameSize, domainName, domain, *domainSize)) {
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    *use = SidTypeUser;
    return TRUE;
}

BOOL CFakeProcesses::GetProcessTimes(HANDLE process, LPFILETIME creation, LPFILETIME exit, LPFILETIME kernel,
                                     LPFILETIME user)
{
    Entry* entry = ProcessOf(process, PROCESS_QUERY_INFORMATION);
    if (entry == nullptr) {
        return FALSE;
    }
    // All four outputs are required. The process need not be running, so an ended process still
    // reports its scripted times, exit time included.
    if (creation == nullptr || exit == nullptr || kernel == nullptr || user == nullptr) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    if (!entry->process.timesReadable) {
        return Fail(ERROR_ACCESS_DENIED);
    }
    *creation = entry->process.creationTime;
    *exit = entry->process.exitTime;
    *kernel = entry->process.kernelTime;
    *user = entry->process.userTime;
    return TRUE;
}

}  // namespace sys
