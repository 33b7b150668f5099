// SPDX-License-Identifier: GPL-2.0-or-later
// The engine's set-up, back-end choice and process walk, emulated and live.
#include "engine/Kestrove.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "engine/FileVersionInfo.h"
#include "engine/ScopedHandle.h"
#include "platform/FunctionCast.h"
#include "text/LittleEndian.h"
#include "platform/ProcessImageLayout.h"
#include "platform/System.h"
#include "text/Utf16.h"

namespace {

// Every process is opened for its details and its memory, never inherited.
constexpr DWORD kProcessAccess = PROCESS_QUERY_INFORMATION | PROCESS_VM_READ;

// A buffer is never made for more entries than this; a system that keeps filling
// every buffer would otherwise make the walk grow without end.
constexpr DWORD kCapacityLimit = 1u << 20;

constexpr wchar_t kErrorText[] = L"N/A (error)";

template <typename F>
F Bind(HMODULE library, const char* name)
{
    return sys::FunctionCast<F>(sys::GetProcAddress(library, name));
}

// A fixed text field of a system record, up to its terminator or its end.
template <std::size_t N>
std::wstring_view FieldText(const WCHAR (&field)[N])
{
    const WCHAR* end = std::find(field, field + N, L'\0');
    return std::wstring_view(field, static_cast<std::size_t>(end - field));
}

// An address of the layout's width.
template <typename Layout>
std::uint64_t AddressAt(const std::uint8_t* bytes, std::size_t offset)
{
    if constexpr (Layout::kAddressSize == 8) {
        return sys::ReadLe64(bytes + offset);
    } else {
        return sys::ReadLe32(bytes + offset);
    }
}

// Reads size bytes of the other process into buffer; returns how many were read. An
// address this build cannot express reads nothing.
std::size_t ReadMemory(HANDLE process, std::uint64_t address, void* buffer, std::size_t size)
{
    if constexpr (sizeof(std::uintptr_t) < sizeof(address)) {
        if (address > std::numeric_limits<std::uintptr_t>::max()) {
            return 0;
        }
    }
    SIZE_T read = 0;
    sys::ReadProcessMemory(process, reinterpret_cast<LPCVOID>(static_cast<std::uintptr_t>(address)), buffer, size,
                           &read);
    return std::min<std::size_t>(read, size);
}

using QueryFn = NTSTATUS(NTAPI*)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);

// The environment block's address from the basic information, in the layout of the
// build; the default address when the native query is missing (its status is not
// looked at: a failed query leaves the default in place).
template <typename Layout>
std::uint64_t EnvironmentBlock(HANDLE process, QueryFn query)
{
    std::uint64_t address = Layout::kDefaultEnvironmentBlock;
    if (query != nullptr) {
        std::uint8_t basic[Layout::kBasicInformationSize] = {};
        if constexpr (Layout::kAddressSize == 8) {
            sys::WriteLe64(basic + Layout::kEnvironmentBlockAddressOffset, address);
        } else {
            sys::WriteLe32(basic + Layout::kEnvironmentBlockAddressOffset, static_cast<std::uint32_t>(address));
        }
        ULONG returned = 0;
        query(process, ProcessBasicInformation, basic, Layout::kBasicInformationSize, &returned);
        address = AddressAt<Layout>(basic, Layout::kEnvironmentBlockAddressOffset);
    }
    return address;
}

// Follows the environment block to the command line's raw UTF-16 text in one layout:
// its maximum length in bytes, read up to where the memory ends. Empty when there is
// none.
template <typename Layout>
std::vector<std::uint8_t> CommandLineBytes(HANDLE process, std::uint64_t environmentBlock)
{
    // A short read would leave bytes never read in the addresses below.
    std::uint8_t block[Layout::kEnvironmentBlockSize];
    if (ReadMemory(process, environmentBlock, block, sizeof(block)) != sizeof(block)) {
        return {};
    }
    std::uint8_t parameters[Layout::kParametersSize];
    const std::uint64_t parametersAddress = AddressAt<Layout>(block, Layout::kParametersAddressOffset);
    if (ReadMemory(process, parametersAddress, parameters, sizeof(parameters)) != sizeof(parameters)) {
        return {};
    }
    const std::uint16_t maximumLength = sys::ReadLe16(parameters + Layout::kCommandLineMaximumLengthOffset);
    const std::uint64_t textAddress = AddressAt<Layout>(parameters, Layout::kCommandLineAddressOffset);
    if (maximumLength == 0) {
        return {};
    }
    std::vector<std::uint8_t> raw(maximumLength);
    raw.resize(ReadMemory(process, textAddress, raw.data(), raw.size()));
    return raw;
}

}  // namespace

CKestrove::CKestrove() : m_hPsapi(L"PSAPI"), m_hKernel32(L"Kernel32")
{
    if (m_hPsapi) {
        m_enumProcesses = Bind<EnumProcessesFn>(m_hPsapi.Get(), "EnumProcesses");
        m_moduleList = Bind<ModuleListFn>(m_hPsapi.Get(), sys::kModuleListFunction);
        m_moduleFileName = Bind<ModuleFileNameFn>(m_hPsapi.Get(), "GetModuleFileNameExW");
        m_memoryInfo = Bind<MemoryInfoFn>(m_hPsapi.Get(), "GetProcessMemoryInfo");
    }
    if (m_hKernel32) {
        m_processEntry32.dwSize = sizeof(PROCESSENTRY32W);
        m_moduleEntry32.dwSize = sizeof(MODULEENTRY32W);
        m_createSnapshot = Bind<SnapshotFn>(m_hKernel32.Get(), "CreateToolhelp32Snapshot");
        m_process32First = Bind<ProcessStepFn>(m_hKernel32.Get(), "Process32FirstW");
        m_process32Next = Bind<ProcessStepFn>(m_hKernel32.Get(), "Process32NextW");
        m_module32First = Bind<ModuleStepFn>(m_hKernel32.Get(), "Module32FirstW");
        m_module32Next = Bind<ModuleStepFn>(m_hKernel32.Get(), "Module32NextW");
    }
    const std::int32_t available = AvailableBackEnds();
    if ((available & EnumMethod::Psapi) != 0) {
        m_method = EnumMethod::Psapi;
    }
    if ((available & EnumMethod::Toolhelp) != 0) {
        m_method = EnumMethod::Toolhelp;
    }
}

// The members release the buffers, snapshots and libraries.
CKestrove::~CKestrove() = default;

std::int32_t CKestrove::AvailableBackEnds() const
{
    std::int32_t available = EnumMethod::None;
    if (m_hPsapi && m_enumProcesses != nullptr && m_moduleList != nullptr && m_moduleFileName != nullptr) {
        available |= EnumMethod::Psapi;
    }
    if (m_hKernel32 && m_createSnapshot != nullptr && m_process32First != nullptr &&
        m_process32Next != nullptr && m_module32First != nullptr && m_module32Next != nullptr) {
        available |= EnumMethod::Toolhelp;
    }
    return available;
}

std::int32_t CKestrove::ChooseBackEnd(std::int32_t requested)
{
    const std::int32_t available = AvailableBackEnds();
    if ((requested | available) == available) {
        m_method = requested;
    }
    return m_method;
}

void CKestrove::SetOption(std::uint32_t bits, int on)
{
    if (on != 0) {
        m_options |= bits;
    } else {
        m_options &= ~bits;
    }
}

// The walk.

bool CKestrove::FirstProcess(CProcessEntry& record)
{
    if (!BeginStep(record)) {
        return false;
    }
    m_versionTexts.clear();
    return FinishLiveStep(Toolhelp() ? ToolhelpFirstProcess(record) : PsapiFirstProcess(record), record);
}

bool CKestrove::NextProcess(CProcessEntry& record)
{
    if (!BeginStep(record)) {
        return false;
    }
    return FinishLiveStep(Toolhelp() ? ToolhelpNextProcess(record) : PsapiNextProcess(record), record);
}

bool CKestrove::BeginStep(CProcessEntry& record)
{
    if (m_method == EnumMethod::None) {
        return false;
    }
    // What is read per process must not survive into the next one.
    record.commandLine.reset();
    record.accountName[0] = L'\0';
    record.userTime = {};
    record.kernelTime = {};
    record.creationTime = {};
    record.exitTime = {};
    record.peakWorkingSetSize = 0;
    record.workingSetSize = 0;
    return true;
}

bool CKestrove::FinishLiveStep(bool stepTaken, CProcessEntry& record)
{
    if (!stepTaken) {
        return false;
    }
    if (HasOption(EngineOption::VersionInfo)) {
        ReadVersionTextsOnce(record.fileName, record.companyName, record.fileDescription);
    }
    return true;
}

// PSAPI.

// Lists into a fresh buffer of m_capacity entries, raising the shared capacity by 256
// while a full buffer may have cut the list short. listCall(buffer, bytes, &filled)
// gives the call's result, or nothing when it could not be made. Returns the number of
// entries listed, or -1.
template <typename T, typename ListCall>
std::int32_t CKestrove::ListIntoBuffer(std::unique_ptr<T[]>& buffer, T*& cursor, ListCall listCall)
{
    for (;;) {
        buffer.reset(new T[m_capacity]());
        cursor = buffer.get();
        const DWORD size = m_capacity * static_cast<DWORD>(sizeof(T));
        DWORD bytes = 0;
        const std::optional<BOOL> listed = listCall(buffer.get(), size, &bytes);
        if (!listed) {
            return -1;
        }
        if (bytes >= size) {
            if (m_capacity >= kCapacityLimit) {
                return -1;
            }
            m_capacity += 256;
            continue;
        }
        if (!*listed) {
            return -1;
        }
        return static_cast<std::int32_t>(bytes / sizeof(T));
    }
}

bool CKestrove::PsapiFirstProcess(CProcessEntry& record)
{
    if (m_enumProcesses == nullptr) {
        return false;
    }
    m_processesLeft = 0;
    const std::int32_t count =
        ListIntoBuffer(m_processIds, m_processCursor, [this](DWORD* ids, DWORD size, DWORD* bytes) {
            return std::optional<BOOL>(m_enumProcesses(ids, size, bytes));
        });
    if (count <= 0) {
        return false;
    }
    m_processesLeft = count;
    // A process that cannot be read still yields a record, with the error text.
    ReadProcessById(*m_processCursor, record);
    return true;
}

bool CKestrove::PsapiNextProcess(CProcessEntry& record)
{
    if (m_processIds == nullptr || --m_processesLeft <= 0) {
        return false;
    }
    ++m_processCursor;
    ReadProcessById(*m_processCursor, record);
    return true;
}

bool CKestrove::ReadProcessById(DWORD processId, CProcessEntry& record)
{
    record.processId = processId;
    CScopedHandle process(sys::OpenProcess(kProcessAccess, FALSE, processId));
    if (!process) {
        const std::wstring text =
            L"N/A (security restriction) (error = " + std::to_wstring(static_cast<unsigned long>(sys::GetLastError())) + L")";
        CopyText(record.fileName, text);
        return false;
    }
    bool named = false;
    if (m_moduleList != nullptr && m_moduleFileName != nullptr) {
        HMODULE first = nullptr;
        DWORD needed = 0;
        if (m_moduleList(process.Get(), &first, sizeof(HMODULE), &needed) &&
            m_moduleFileName(process.Get(), first, record.fileName, static_cast<DWORD>(kTextCapacity)) != 0) {
            named = true;
        }
    }
    record.fileName[kTextCapacity - 1] = L'\0';
    if (!named) {
        CopyText(record.fileName, kErrorText);
    }
    ReadProcessDetails(process.Get(), record);
    ReadMemoryCounters(process.Get(), record);
    if (HasOption(EngineOption::Modules)) {
        CollectModules(processId, record);
    }
    return named;
}

// Toolhelp.

bool CKestrove::ToolhelpFirstProcess(CProcessEntry& record)
{
    m_hProcessSnapshot.Close();
    if (m_createSnapshot == nullptr || m_process32First == nullptr) {
        return false;
    }
    m_hProcessSnapshot.Reset(m_createSnapshot(TH32CS_SNAPPROCESS, 0));
    if (!m_hProcessSnapshot) {
        return false;
    }
    m_processEntry32.dwSize = sizeof(PROCESSENTRY32W);
    if (!m_process32First(m_hProcessSnapshot.Get(), &m_processEntry32)) {
        return false;
    }
    if (m_processEntry32.szExeFile[0] == L'[' || m_processEntry32.th32ProcessID == 0) {
        // The system idle process: nothing can be read of it but its snapshot record.
        // Its ids are written so that a reused record shows no earlier process's ids.
        CopyText(record.fileName, FieldText(m_processEntry32.szExeFile));
        record.processId = m_processEntry32.th32ProcessID;
        record.parentProcessId = m_processEntry32.th32ParentProcessID;
        return true;
    }
    return ToolhelpProcessRecord(record);
}

bool CKestrove::ToolhelpNextProcess(CProcessEntry& record)
{
    if (!m_hProcessSnapshot || m_process32Next == nullptr) {
        return false;
    }
    m_processEntry32.dwSize = sizeof(PROCESSENTRY32W);
    if (!m_process32Next(m_hProcessSnapshot.Get(), &m_processEntry32)) {
        return false;
    }
    return ToolhelpProcessRecord(record);
}

bool CKestrove::ToolhelpProcessRecord(CProcessEntry& record)
{
    MODULEENTRY32W found = {};
    const bool hasMainModule = FindMainModule(m_processEntry32.th32ProcessID, m_processEntry32.th32ModuleID, found);
    record.parentProcessId = m_processEntry32.th32ParentProcessID;
    if (hasMainModule) {
        record.processId = found.th32ProcessID;
        CopyText(record.fileName, FieldText(found.szExePath));
        {
            CScopedHandle process(sys::OpenProcess(kProcessAccess, FALSE, record.processId));
            if (process) {
                ReadProcessDetails(process.Get(), record);
                ReadMemoryCounters(process.Get(), record);
            }
        }
        if (HasOption(EngineOption::Modules)) {
            CollectModules(record.processId, record);
        }
    } else if (!ReadProcessById(m_processEntry32.th32ProcessID, record)) {
        CopyText(record.fileName, FieldText(m_processEntry32.szExeFile));
    }
    return true;
}

bool CKestrove::FindMainModule(DWORD processId, DWORD moduleId, MODULEENTRY32W& found)
{
    if (m_createSnapshot == nullptr || m_module32First == nullptr || m_module32Next == nullptr) {
        return false;
    }
    CScopedHandle snapshot(m_createSnapshot(TH32CS_SNAPMODULE, processId));
    if (!snapshot) {
        return false;
    }
    MODULEENTRY32W entry = {};
    entry.dwSize = sizeof(MODULEENTRY32W);
    for (BOOL more = m_module32First(snapshot.Get(), &entry); more; more = m_module32Next(snapshot.Get(), &entry)) {
        if (entry.th32ModuleID == moduleId || (entry.th32ModuleID == 1 && moduleId == 0)) {
            found = entry;
            return true;
        }
        entry.dwSize = sizeof(MODULEENTRY32W);
    }
    return false;
}

// Modules.

void CKestrove::CollectModules(DWORD processId, CProcessEntry& record)
{
    CModuleEntry scratch;
    if (!FirstModule(processId, scratch)) {
        return;
    }
    record.modules.push_back(scratch);
    while (NextModule(processId, scratch)) {
        record.modules.push_back(scratch);
    }
}

void CKestrove::FillModuleFromSnapshot(CModuleEntry& module)
{
    CopyText(module.fileName, FieldText(m_moduleEntry32.szExePath));
    if (HasOption(EngineOption::VersionInfo)) {
        ReadVersionTextsOnce(module.fileName, module.companyName, module.fileDescription);
    }
}

bool CKestrove::FirstModule(DWORD processId, CModuleEntry& module)
{
    if (m_method == EnumMethod::None) {
        return false;
    }
    if (Toolhelp()) {
        if (m_createSnapshot == nullptr || m_module32First == nullptr) {
            return false;
        }
        m_hModuleSnapshot.Reset(m_createSnapshot(TH32CS_SNAPMODULE, processId));
        if (!m_hModuleSnapshot) {
            return false;
        }
        m_moduleEntry32.dwSize = sizeof(MODULEENTRY32W);
        if (!m_module32First(m_hModuleSnapshot.Get(), &m_moduleEntry32)) {
            return false;
        }
        FillModuleFromSnapshot(module);
        return true;
    }
    if (m_moduleList == nullptr) {
        return false;
    }
    m_modulesLeft = 0;
    const std::int32_t count = ListIntoBuffer(
        m_moduleHandles, m_moduleCursor, [this, processId](HMODULE* handles, DWORD size, DWORD* bytes) {
            // The process is opened anew for every attempt, as each list is a new look.
            CScopedHandle process(sys::OpenProcess(kProcessAccess, FALSE, processId));
            if (!process) {
                return std::optional<BOOL>();
            }
            return std::optional<BOOL>(m_moduleList(process.Get(), handles, size, bytes));
        });
    // An empty list has no first handle to read.
    if (count <= 0) {
        return false;
    }
    m_modulesLeft = count;
    return ReadModuleByHandle(processId, *m_moduleCursor, module);
}

bool CKestrove::NextModule(DWORD processId, CModuleEntry& module)
{
    if (m_method == EnumMethod::None) {
        return false;
    }
    if (Toolhelp()) {
        if (!m_hModuleSnapshot || m_module32Next == nullptr) {
            return false;
        }
        m_moduleEntry32.dwSize = sizeof(MODULEENTRY32W);
        if (!m_module32Next(m_hModuleSnapshot.Get(), &m_moduleEntry32)) {
            return false;
        }
        FillModuleFromSnapshot(module);
        return true;
    }
    if (m_moduleHandles == nullptr || --m_modulesLeft <= 0) {
        return false;
    }
    ++m_moduleCursor;
    return ReadModuleByHandle(processId, *m_moduleCursor, module);
}

bool CKestrove::ReadModuleByHandle(DWORD processId, HMODULE moduleHandle, CModuleEntry& module)
{
    CScopedHandle process(sys::OpenProcess(kProcessAccess, FALSE, processId));
    if (!process) {
        return false;
    }
    const bool named = m_moduleFileName != nullptr &&
                       m_moduleFileName(process.Get(), moduleHandle, module.fileName,
                                        static_cast<DWORD>(kTextCapacity)) != 0;
    module.fileName[kTextCapacity - 1] = L'\0';
    if (!named) {
        CopyText(module.fileName, kErrorText);
    }
    if (HasOption(EngineOption::VersionInfo)) {
        ReadVersionTextsOnce(module.fileName, module.companyName, module.fileDescription);
    }
    return true;
}

// Per-process reads.

void CKestrove::ReadVersionTexts(const wchar_t* path, std::wstring& company, std::wstring& description)
{
    CFileVersionInfo info;
    if (info.LoadFromFile(path)) {
        company = info.GetCompanyName();
        description = info.GetFileDescription();
    } else {
        company.clear();
        description.clear();
    }
}

void CKestrove::ReadVersionTextsOnce(const wchar_t* path, std::wstring& company, std::wstring& description)
{
    // Walks of single steps, with no listing around them, start afresh now and then.
    constexpr std::size_t kMaxKept = 4096;
    if (path == nullptr) {
        ReadVersionTexts(path, company, description);
        return;
    }
    const auto known = m_versionTexts.find(path);
    if (known != m_versionTexts.end()) {
        company = known->second.first;
        description = known->second.second;
        return;
    }
    ReadVersionTexts(path, company, description);
    if (m_versionTexts.size() >= kMaxKept) {
        m_versionTexts.clear();
    }
    m_versionTexts.emplace(path, std::make_pair(company, description));
}

void CKestrove::ReadMemoryCounters(HANDLE process, CProcessEntry& record)
{
    if (m_memoryInfo == nullptr) {
        return;
    }
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof(PROCESS_MEMORY_COUNTERS);
    if (m_memoryInfo(process, &counters, sizeof(PROCESS_MEMORY_COUNTERS)) == 1) {
        record.peakWorkingSetSize = counters.PeakWorkingSetSize;
        record.workingSetSize = counters.WorkingSetSize;
    }
}

void CKestrove::ReadProcessDetails(HANDLE process, CProcessEntry& record)
{
    if (HasOption(EngineOption::CommandLine)) {
        ReadCommandLine(process, record);
    }
    if (HasOption(EngineOption::Owner)) {
        ReadOwner(process, record);
    }
    FILETIME creation = {};
    FILETIME exit = {};
    FILETIME kernel = {};
    FILETIME user = {};
    if (sys::GetProcessTimes(process, &creation, &exit, &kernel, &user)) {
        record.creationTime = creation;
        record.exitTime = exit;
        record.kernelTime = kernel;
        record.userTime = user;
    }
}

void CKestrove::ReadCommandLine(HANDLE process, CProcessEntry& record)
{
    OSVERSIONINFOW version = {};
    version.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
    if (!sys::GetVersionExW(&version) || version.dwMajorVersion < 5) {
        return;
    }

    QueryFn query = nullptr;
    if (HMODULE ntdll = sys::GetModuleHandleW(L"ntdll.dll")) {
        query = Bind<QueryFn>(ntdll, "NtQueryInformationProcess");
    }

    // The image is read in the layout of the process's own pointer size. A 64-bit build
    // sees a 32-bit process through its 32-bit environment block, whose address the
    // native query gives only for such a process.
    std::vector<std::uint8_t> raw;
    if constexpr (sizeof(void*) == 8) {
        ULONG_PTR wow64Block = 0;
        if (query != nullptr &&
            query(process, ProcessWow64Information, &wow64Block, sizeof(wow64Block), nullptr) >= 0 &&
            wow64Block != 0) {
            // Wine 8 answers with a flag instead of the address (no block lies in the
            // first 64 KiB, which is never mapped); there the 32-bit block is in the
            // page after the 64-bit one that the basic information names.
            if (wow64Block < 0x10000) {
                wow64Block =
                    static_cast<ULONG_PTR>(EnvironmentBlock<sys::ProcessImageLayout64>(process, query) + 0x1000);
            }
            raw = CommandLineBytes<sys::ProcessImageLayout>(process, wow64Block);
        } else {
            raw = CommandLineBytes<sys::ProcessImageLayout64>(
                process, EnvironmentBlock<sys::ProcessImageLayout64>(process, query));
        }
    } else {
        raw = CommandLineBytes<sys::ProcessImageLayout>(process,
                                                        EnvironmentBlock<sys::ProcessImageLayout>(process, query));
    }

    // Whole characters only: an odd last byte is half of one.
    const std::size_t units = raw.size() / 2;
    if (units == 0) {
        return;
    }
    std::wstring text = sys::Utf16LeToWide(raw.data(), units * 2);
    const std::size_t zero = text.find(L'\0');
    if (zero != std::wstring::npos) {
        text.resize(zero);
    }
    auto commandLine = std::make_unique<wchar_t[]>(text.size() + 1);
    std::copy(text.begin(), text.end(), commandLine.get());
    commandLine[text.size()] = L'\0';
    record.commandLine = std::move(commandLine);
}

void CKestrove::ReadOwner(HANDLE process, CProcessEntry& record)
{
    CScopedHandle token;
    if (!sys::OpenProcessToken(process, TOKEN_READ, token.Receive())) {
        return;
    }
    // The first call only learns the size needed.
    std::vector<std::uint8_t> user(4);
    DWORD needed = 0;
    if (!sys::GetTokenInformation(token.Get(), TokenUser, user.data(), static_cast<DWORD>(user.size()), &needed)) {
        if (needed == 0) {
            return;
        }
        user.assign(needed, 0);
        if (!sys::GetTokenInformation(token.Get(), TokenUser, user.data(), needed, &needed)) {
            return;
        }
    }
    if (user.size() < sizeof(TOKEN_USER)) {
        return;
    }
    TOKEN_USER tokenUser;
    std::memcpy(&tokenUser, user.data(), sizeof(tokenUser));

    DWORD nameSize = static_cast<DWORD>(kTextCapacity);
    wchar_t domain[255];
    DWORD domainSize = 255;
    SID_NAME_USE use = SidTypeUser;
    if (sys::LookupAccountSidW(nullptr, tokenUser.User.Sid, record.accountName, &nameSize, domain, &domainSize, &use)) {
        record.accountName[kTextCapacity - 1] = L'\0';
    } else {
        record.accountName[0] = L'\0';
    }
}
