// SPDX-License-Identifier: GPL-2.0-or-later
#include "sources/windows/WindowsSource.h"

#include <map>
#include <vector>

#include "engine/Kestrove.h"
#include "platform/System.h"
#include "sources/windows/FileTrust.h"
#include "sources/windows/FirewallQuery.h"
#include "sources/windows/SecurityCenterQuery.h"
#include "sources/windows/ServiceScan.h"
#include "text/AsciiCase.h"

namespace {

// The names match those BackEnds offers. A value outside the four listed falls back to "none".
std::string BackEndName(std::int32_t backEnd)
{
    switch (backEnd) {
    case EnumMethod::None: return "none";
    case EnumMethod::Psapi: return "psapi";
    case EnumMethod::Toolhelp: return "toolhelp";
    case EnumMethod::Both: return "both";
    }
    return "none";
}

std::uint64_t Ticks(const FILETIME& time)
{
    // The high half is shifted up 32 bits and joined to the low half. For example, high 1 and low
    // 5 give 4294967301.
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

std::optional<std::uint64_t> WhereRead(SIZE_T bytes)
{
    // A size of zero is taken as not read, so it becomes an empty optional rather than 0.
    return bytes != 0 ? std::optional<std::uint64_t>(bytes) : std::nullopt;
}

SystemFacts SystemOf()
{
    SystemFacts facts;
    OSVERSIONINFOW version = {};
    // The size field must be set before the call. When the call fails, windows stays unset.
    version.dwOSVersionInfoSize = sizeof(version);
    if (sys::GetVersionExW(&version)) {
        facts.windows = WindowsVersion{version.dwPlatformId, version.dwMajorVersion, version.dwMinorVersion,
                                       version.dwBuildNumber};
    }
    return facts;
}

// The Windows directory as the environment gives it; empty when it is not set or
// longer than a record text may be.
std::wstring WindowsDirectory()
{
    wchar_t buffer[CKestrove::kTextCapacity] = {};
    // On success the length excludes the terminator. When the buffer is too small, the length is
    // the size needed including it. So a length at or above the capacity means the text did not
    // fit.
    const DWORD length = sys::GetEnvironmentVariableW(L"windir", buffer, CKestrove::kTextCapacity);
    if (length == 0 || length >= CKestrove::kTextCapacity) {
        return {};
    }
    return std::wstring(buffer, length);
}

FirewallVerdict AskFirewall(std::ostream& messages)
{
    FirewallVerdict verdict;
    HRESULT failure = S_OK;
    const int state = QueryFirewallState(messages, &failure);
    // -1 maps to Error, 0 to Off, and anything else to On. The failure code is kept only for
    // Error, since it is S_OK otherwise. The name is filled in whatever the state.
    verdict.state = state < 0 ? FirewallState::Error : state == 0 ? FirewallState::Off : FirewallState::On;
    if (state < 0) {
        verdict.windowsCode = static_cast<std::uint32_t>(failure);
    }
    const sys::FirewallName name = sys::CheckedFirewall();
    verdict.name = name.atStart;
    verdict.nameInSentence = name.inSentence;
    return verdict;
}

ProductKind KindOf(sys::SecurityProductKind kind)
{
    switch (kind) {
    case sys::SecurityProductKind::Antivirus: return ProductKind::Antivirus;
    case sys::SecurityProductKind::Antispyware: return ProductKind::Antispyware;
    case sys::SecurityProductKind::Firewall: return ProductKind::Firewall;
    }
    // A value outside the three kinds falls back to Antivirus.
    return ProductKind::Antivirus;
}

ProcessFacts FactsOf(const CKestrove::CProcessEntry& record)
{
    ProcessFacts facts;
    facts.id = record.processId;
    facts.parentId = record.parentProcessId;
    facts.name = CKestrove::TextOf(record.fileName);
    if (record.commandLine) {
        facts.commandLine = std::wstring(record.commandLine.get());
    }
    facts.owner = CKestrove::TextOf(record.accountName);
    // This is an exact, case-sensitive comparison with the account name.
    facts.systemOwner = facts.owner == L"SYSTEM";
    facts.company = record.companyName;
    facts.description = record.fileDescription;
    facts.creationTime = Ticks(record.creationTime);
    facts.kernelTime = Ticks(record.kernelTime);
    facts.userTime = Ticks(record.userTime);
    facts.peakWorkingSet = WhereRead(record.peakWorkingSetSize);
    facts.workingSet = WhereRead(record.workingSetSize);
    facts.modules.reserve(record.modules.size());
    for (const CKestrove::CModuleEntry& module : record.modules) {
        facts.modules.push_back({std::wstring(CKestrove::TextOf(module.fileName)), module.companyName,
                                 module.fileDescription});
    }
    return facts;
}

// The file a process path names, in the form the file calls take. The system's own
// early processes are named in the kernel's terms: "\??\C:\Windows\..." or
// "\SystemRoot\System32\...".
std::wstring FileOfProcessPath(const std::wstring& path)
{
    constexpr std::wstring_view kObjectPrefix = L"\\??\\";
    constexpr std::wstring_view kSystemRoot = L"\\SystemRoot\\";
    if (sys::StartsWithIgnoringAsciiCase(path, kObjectPrefix)) {
        return path.substr(kObjectPrefix.size());
    }
    if (sys::StartsWithIgnoringAsciiCase(path, kSystemRoot)) {
        const std::wstring windows = WindowsDirectory();
        if (!windows.empty()) {
            return windows + L"\\" + path.substr(kSystemRoot.size());
        }
    }
    return path;
}

}  // namespace

std::vector<BackEnd> CWindowsSource::BackEnds()
{
    // An engine is made only to ask. Just the two single back ends are offered, each marked
    // available when its bit is set in the engine's mask.
    const CKestrove engine;
    const std::int32_t available = engine.AvailableBackEnds();
    return {
        {EnumMethod::Psapi, "psapi", L"Use PSAPI", (available & EnumMethod::Psapi) != 0},
        {EnumMethod::Toolhelp, "toolhelp", L"Use Toolhelp", (available & EnumMethod::Toolhelp) != 0},
    };
}

std::int32_t CWindowsSource::DefaultBackEnd()
{
    const CKestrove engine;
    return engine.CurrentBackEnd();
}

std::wstring CWindowsSource::UserName()
{
    wchar_t buffer[CKestrove::kTextCapacity] = {};
    DWORD size = CKestrove::kTextCapacity;
    // On failure the name is empty rather than partial.
    if (!sys::GetUserNameW(buffer, &size)) {
        return {};
    }
    return std::wstring(CKestrove::TextOf(buffer));
}

CollectResult CWindowsSource::Collect(const CollectRequest& request, Snapshot& snapshot, std::ostream& messages)
{
    CollectResult result;
    // The back end and options are set on the engine before any process is read. snapshot.backEnd
    // records the back end the engine actually uses, which may differ from the one requested.
    CKestrove engine;
    engine.ChooseBackEnd(request.backEnd);
    engine.SetOption(EngineOption::VersionInfo, request.versionTexts);
    engine.SetOption(EngineOption::Owner, request.owner);
    engine.SetOption(EngineOption::Modules, request.modules);
    engine.SetOption(EngineOption::CommandLine, request.commandLine);
    snapshot.backEnd = BackEndName(engine.CurrentBackEnd());
    snapshot.system = SystemOf();
    snapshot.ownProcessId = sys::GetCurrentProcessId();
    snapshot.systemDirectory = WindowsDirectory();

    // The firewall query exists from NT 5.1 on.
    if (snapshot.system.IsWindowsNtAtLeast(5, 1)) {
        snapshot.firewall = AskFirewall(messages);
    }
    if (request.registeredProducts) {
        // The list is created before the query, so a request that finds nothing still gives an
        // empty list, not an absent one. Unrequested sections stay absent.
        std::vector<RegisteredProduct>& products = snapshot.registeredProducts.emplace();
        for (const SecurityCenterProduct& product : QueryRegisteredProducts()) {
            RegisteredProduct& registered = products.emplace_back();
            registered.kind = KindOf(product.kind);
            registered.displayName = product.displayName;
            registered.on = product.state.on;
            registered.upToDate = product.state.upToDate;
            registered.realTimeProtection = product.realTimeProtection;
            registered.signatureAgeDays = product.signatureAgeDays;
        }
    }
    if (request.services) {
        ScanServices(snapshot.services.emplace());
    }
    if (request.processes) {
        std::vector<ProcessFacts>& processes = snapshot.processes.emplace();
        CKestrove::CProcessEntry record;
        // One record is reused for every process. Its modules are cleared after each copy so that
        // the next process starts with none.
        for (bool more = engine.FirstProcess(record); more; more = engine.NextProcess(record)) {
            processes.push_back(FactsOf(record));
            record.modules.clear();
        }
    }
    return result;
}

std::wstring CWindowsSource::LongPathName(std::wstring_view path)
{
    const std::wstring text(path);
    // Ask with room for 256 characters, doubling while the answer needs more; the
    // bound keeps a path that keeps growing from holding the listing up.
    std::vector<wchar_t> buffer(256);
    // GetLongPathNameW returns the length without the terminator when it fits, the size needed
    // when it does not, and 0 on failure. For example, a 300-character path first returns 301,
    // which is at least 256, so the buffer doubles to 512 and the second call returns 300.
    // Doubling stops at 65536, and an answer that still does not fit gives an empty result.
    DWORD length = sys::GetLongPathNameW(text.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    while (length >= buffer.size() && buffer.size() < 65536) {
        buffer.assign(buffer.size() * 2, L'\0');
        length = sys::GetLongPathNameW(text.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    }
    if (length == 0 || length >= buffer.size()) {
        return {};
    }
    return std::wstring(buffer.data(), length);
}

std::vector<Authenticity> CWindowsSource::CheckFiles(const std::vector<std::wstring>& paths)
{
    std::vector<Authenticity> verdicts;
    verdicts.reserve(paths.size());
    // Verdicts are cached by the path exactly as given, before it is translated, so a file shared
    // by many processes is checked once. Paths that differ only in case are checked separately.
    // Output keeps one verdict per input, in input order.
    std::map<std::wstring, Authenticity> checked;
    for (const std::wstring& path : paths) {
        auto found = checked.find(path);
        if (found == checked.end()) {
            found = checked.emplace(path, CheckFileTrust(FileOfProcessPath(path))).first;
        }
        verdicts.push_back(found->second);
    }
    return verdicts;
}
