// SPDX-License-Identifier: GPL-2.0-or-later
#include "report/ReportBuilder.h"

#include <chrono>
#include <cwchar>
#include <iterator>
#include <optional>
#include <vector>

#include "engine/Kestrove.h"
#include "text/AsciiCase.h"
#include "platform/System.h"
#include "platform/SystemVersion.h"
#include "recognition/EmulationInput.h"
#include "recognition/FirewallQuery.h"
#include "recognition/Matching.h"
#include "recognition/RecognitionCounters.h"
#include "recognition/SecurityCenterQuery.h"
#include "recognition/ServiceScan.h"
#include "recognition/SignatureTables.h"
#include "report/ActivityTable.h"
#include "report/DetectionSummary.h"
#include "report/ListingResult.h"
#include "report/RegisteredProductLines.h"
#include "report/ReportColor.h"
#include "report/ReportView.h"
#include "report/ServiceHostIndex.h"

namespace {

constexpr std::wstring_view kCrLf = L"\r\n";

// The system names the firewall it checked: "Windows Firewall" on Windows, the
// packet filter on Linux.
FirewallVerdict WriteFirewallLine(ReportView& view, std::ostream& messages)
{
    FirewallVerdict verdict;
    verdict.state = QueryFirewallState(messages, &verdict.failure);
    const sys::FirewallName name = sys::CheckedFirewall();
    verdict.name = name.atStart;
    if (verdict.state < 0) {
        view.AppendReportText(L"error checking " + name.inSentence + L"\r\n", ReportColor::Blue);
    } else if (verdict.state == 0) {
        view.AppendReportText(name.atStart + L" is off\r\n", ReportColor::Green);
    } else {
        view.AppendReportText(name.atStart + L" is on\r\n", ReportColor::Red);
    }
    return verdict;
}

SignatureTable SignatureTableOf(ProcessTable table)
{
    switch (table) {
    case ProcessTable::Firewall: return SignatureTable::Firewall;
    case ProcessTable::Antivirus: return SignatureTable::Antivirus;
    case ProcessTable::Antispyware: return SignatureTable::Antispyware;
    }
    return SignatureTable::Firewall;
}

// A row of the tables in force as the result names it.
ProcessRecognition RecognitionOf(SignatureTable table, std::size_t row, std::wstring_view module = {})
{
    ProcessRecognition recognition;
    recognition.table = table;
    recognition.row = row;
    recognition.module = module;
    const std::vector<SignatureRow>& rows = SignatureTablesInForce().Rows(table);
    if (row < rows.size()) {
        recognition.fragment = rows[row].fragment;
        recognition.label = rows[row].label;
        recognition.match = rows[row].kind;
    }
    return recognition;
}

std::optional<std::uint64_t> WhereRead(SIZE_T bytes)
{
    return bytes != 0 ? std::optional<std::uint64_t>(bytes) : std::nullopt;
}

// The Windows directory as the environment gives it; empty when it is not set or
// longer than a record text may be.
std::wstring WindowsDirectory()
{
    wchar_t buffer[CKestrove::kTextCapacity] = {};
    const DWORD length = sys::GetEnvironmentVariableW(L"windir", buffer, CKestrove::kTextCapacity);
    if (length == 0 || length >= CKestrove::kTextCapacity) {
        return {};
    }
    return std::wstring(buffer, length);
}

// The directory of a process: its name up to its last path separator. Windows names
// use backslashes, Linux names slashes; whichever comes last ends the directory.
std::wstring_view OwnDirectory(std::wstring_view name)
{
    const std::size_t separator = name.find_last_of(L"\\/");
    return separator == std::wstring_view::npos ? std::wstring_view{} : name.substr(0, separator);
}

void AppendDecimal(std::wstring& out, const wchar_t* format, unsigned long value)
{
    wchar_t buffer[32];
    const int length = std::swprintf(buffer, 32, format, value);
    if (length > 0) {
        out.append(buffer, static_cast<std::size_t>(length));
    }
}

bool HasVersionText(const CKestrove::CProcessEntry& record)
{
    return !record.companyName.empty() || !record.fileDescription.empty();
}

// What the recognition rules made of one process: the colour of its block, and
// whether any rule fired (the later rules look at that).
struct Recognition {
    ReportColor colour = ReportColor::Black;
    bool matched = false;
};

class CListing {
public:
    CListing(const ListOptions& options, std::wstring_view userName, ActivityTable& activity, ReportView& view,
             ListingResult* result)
        : m_options(options), m_userName(userName), m_activity(activity), m_view(view), m_result(result)
    {
    }

    void ServiceSection(const ServiceList& services);
    void ProcessWalk(CKestrove& engine, const ServiceList& services);

    RecognitionCounters counters{};
    int total = 0;
    int shown = 0;
    DWORD ownProcessId = 0;

private:
    bool Skipped(const CKestrove::CProcessEntry& record);
    void ProcessBlock(const CKestrove::CProcessEntry& record);
    void AppendLineText(const CKestrove::CProcessEntry& record);
    Recognition RecogniseNameAndCompany(const CKestrove::CProcessEntry& record, bool own, ListedProcess* listed);
    void AppendModuleLines(const CKestrove::CProcessEntry& record, std::wstring_view name, Recognition& recognition,
                           ListedProcess* listed);
    void AppendServiceLines(std::uint32_t processId, ListedProcess* listed);
    ListedProcess* BeginListedProcess(const CKestrove::CProcessEntry& record, bool own);

    const ListOptions& m_options;
    std::wstring_view m_userName;
    ActivityTable& m_activity;
    ReportView& m_view;
    ListingResult* m_result;  // null: nobody asked for the data
    std::wstring m_windowsDirectory;
    bool m_windowsDirectoryRead = false;
    CServiceHostIndex m_serviceHosts;  // services mode only
    // The vendor rows a company matched, moved into the result as they are found.
    void RecordCompanyRows(ListedProcess* listed, std::wstring_view module)
    {
        if (listed != nullptr) {
            for (const std::size_t row : m_companyRows) {
                listed->recognised.push_back(RecognitionOf(SignatureTable::Company, row, module));
            }
        }
        m_companyRows.clear();
    }

    std::vector<std::size_t> m_companyRows;
    // Reused for every process: the block, its module or service lines, its name.
    std::wstring m_block;
    std::wstring m_lines;
    std::wstring m_name;
};

void CListing::ServiceSection(const ServiceList& services)
{
    std::vector<ListedService>* listed = nullptr;
    if (m_result != nullptr) {
        listed = &m_result->services.emplace();
        listed->reserve(services.size());
    }
    for (const ServiceEntry& service : services) {
        const auto match = MatchService(service.name, service.serviceName, counters);
        if (listed != nullptr) {
            ListedService& entry = listed->emplace_back();
            entry.name = service.name;
            entry.serviceName = service.serviceName;
            entry.processId = service.processId;
            if (match) {
                const SignatureRow& row = SignatureTablesInForce().Rows(SignatureTable::Service)[match->row];
                entry.recognised = ServiceRecognition{
                    match->column, match->row, match->column == ServiceColumn::Vendor ? row.label : row.fragment,
                    row.label, row.kind};
            }
        }
        if (match) {
            if (!m_options.simple) {
                std::wstring line = service.name;
                line += L": ";
                line += match->vendor;
                line += kCrLf;
                m_view.AppendReportText(line, ReportColor::Red);
            }
        } else if (m_options.listMode == ListMode::ServicesOnly) {
            m_view.AppendReportText(service.name + std::wstring(kCrLf), ReportColor::Black);
        }
    }
}

void CListing::ProcessWalk(CKestrove& engine, const ServiceList& services)
{
    if (m_result != nullptr) {
        m_result->processes.emplace();
    }
    if (m_options.servicesMode) {
        m_serviceHosts = CServiceHostIndex(services);
    }
    CKestrove::CProcessEntry record;
    bool more = engine.FirstProcess(record);
    if (more) {
        ++total;
    }
    while (more) {
        if (!Skipped(record)) {
            ++shown;
            ProcessBlock(record);
        }
        // Also after a skipped process, so that its modules never show under the next.
        record.modules.clear();
        more = engine.NextProcess(record);
        if (more) {
            ++total;
        }
    }
}

bool CListing::Skipped(const CKestrove::CProcessEntry& record)
{
    const std::wstring_view owner = CKestrove::TextOf(record.accountName);
    if (m_options.hideSystem && owner == L"SYSTEM") {
        return true;
    }
    // An owner that could not be read is nobody's, not the user's, even when the
    // user's own name could not be read either.
    if (m_options.hideUser && !owner.empty() && owner == m_userName) {
        return true;
    }
    return !m_activity.CheckActivity(m_options.activity != 0, record);
}

// A process block: the process line, then its module or service lines, in the
// colour that the recognition gave the process.
void CListing::ProcessBlock(const CKestrove::CProcessEntry& record)
{
    const bool own = record.processId == ownProcessId;
    m_name.clear();
    ExpandShortPaths(m_name, std::wstring(CKestrove::TextOf(record.fileName)));
    ListedProcess* listed = BeginListedProcess(record, own);

    m_block.clear();
    AppendLineText(record);
    Recognition recognition = RecogniseNameAndCompany(record, own, listed);

    m_lines.clear();
    if (m_options.modulesMode && !record.modules.empty()) {
        AppendModuleLines(record, m_name, recognition, listed);
    }
    if (m_options.servicesMode) {
        AppendServiceLines(record.processId, listed);
    }

    if (own && !recognition.matched) {
        recognition.colour = ReportColor::DarkYellow;
        if (!m_options.versionInfo) {
            m_block += L" -> this program (test only)";
        }
    }
    m_block += kCrLf;
    m_block += m_lines;
    if (listed != nullptr) {
        listed->colour = recognition.colour;
    }

    if (!m_options.simple) {
        m_view.AppendReportText(m_block, recognition.colour);
    }
}

// The process's entry in the result, with what the record holds; null when no result
// is collected.
ListedProcess* CListing::BeginListedProcess(const CKestrove::CProcessEntry& record, bool own)
{
    if (m_result == nullptr) {
        return nullptr;
    }
    ListedProcess& listed = m_result->processes->emplace_back();
    listed.processId = record.processId;
    listed.parentProcessId = record.parentProcessId;
    listed.name = m_name;
    if (record.commandLine) {
        listed.commandLine = std::wstring(record.commandLine.get());
    }
    listed.owner = CKestrove::TextOf(record.accountName);
    listed.company = record.companyName;
    listed.description = record.fileDescription;
    listed.peakWorkingSet = WhereRead(record.peakWorkingSetSize);
    listed.workingSet = WhereRead(record.workingSetSize);
    listed.own = own;
    return &listed;
}

// The process line up to its notes: id, name or command line, version text, parent.
void CListing::AppendLineText(const CKestrove::CProcessEntry& record)
{
    if (m_options.showPid) {
        AppendDecimal(m_block, L"%10lu ", record.processId);
    }
    if (m_options.showCommand && record.commandLine && record.commandLine[0] != L'\0') {
        std::wstring command = record.commandLine.get();
        if (command[0] != L'"') {
            command = L"\"" + command + L"\"";
        }
        ExpandShortPaths(m_block, std::move(command));
    } else {
        m_block += m_name;
    }

    const std::wstring& company = record.companyName;
    if (m_options.versionInfo && HasVersionText(record)) {
        m_block += L" (";
        if (!company.empty()) {
            m_block += company;
            m_block += L" / ";
        }
        m_block += record.fileDescription;
        m_block += L") ";
    }
    if (m_options.showParentPid && record.parentProcessId != 0) {
        AppendDecimal(m_block, L" - %lu ", record.parentProcessId);
    }
}

// The process tables by name, then the vendor table by company. Every matching row
// counts and colours the block; a name row also adds its note to the line when no
// version text says more.
Recognition CListing::RecogniseNameAndCompany(const CKestrove::CProcessEntry& record, bool own,
                                              ListedProcess* listed)
{
    Recognition recognition;
    const bool notes = !m_options.versionInfo || !HasVersionText(record);
    for (const ProcessMatch& match : MatchProcessName(m_name, own, counters)) {
        if (listed != nullptr) {
            listed->recognised.push_back(RecognitionOf(SignatureTableOf(match.table), match.row));
        }
        if (own) {
            recognition.colour = ReportColor::Green;
        } else {
            recognition.colour = match.table == ProcessTable::Firewall ? ReportColor::Red : ReportColor::Orange;
        }
        if (notes) {
            m_block += L" -> ";
            m_block += ProcessMatchLabel(match);
        }
        recognition.matched = true;
    }

    // In Simple mode the company counts also after a name matched, so that the
    // summary counts the vendor too.
    const std::wstring& company = record.companyName;
    if ((!recognition.matched || m_options.simple) && !company.empty() &&
        MatchCompany(company, counters, listed != nullptr ? &m_companyRows : nullptr)) {
        recognition.colour = ReportColor::Blue;
        recognition.matched = true;
        RecordCompanyRows(listed, {});
    }
    return recognition;
}

void CListing::AppendServiceLines(std::uint32_t processId, ListedProcess* listed)
{
    for (const ServiceEntry* service : m_serviceHosts.ServicesOf(processId)) {
        if (listed != nullptr) {
            listed->services.push_back({service->name, service->serviceName});
        }
        m_lines += L"-- ";
        m_lines += service->name;
        m_lines += kCrLf;
    }
}

// Module lines, with the module-company rule while nothing has matched yet.
void CListing::AppendModuleLines(const CKestrove::CProcessEntry& record, std::wstring_view name,
                                 Recognition& recognition, ListedProcess* listed)
{
    if (!m_windowsDirectoryRead) {
        m_windowsDirectory = WindowsDirectory();
        m_windowsDirectoryRead = true;
    }
    const std::wstring_view ownDirectory = OwnDirectory(name);
    for (const CKestrove::CModuleEntry& module : record.modules) {
        const std::wstring_view path = CKestrove::TextOf(module.fileName);
        // With no Windows directory known there is nothing to leave out.
        if (m_options.hideWindows && !m_windowsDirectory.empty() && sys::StartsWithIgnoringAsciiCase(path, m_windowsDirectory)) {
            continue;
        }
        if (m_options.hideOwn && sys::StartsWithIgnoringAsciiCase(path, ownDirectory)) {
            continue;
        }
        if (!recognition.matched && !module.companyName.empty() &&
            MatchCompany(module.companyName, counters, listed != nullptr ? &m_companyRows : nullptr)) {
            recognition.colour = ReportColor::Orange;
            recognition.matched = true;
            RecordCompanyRows(listed, path);
        }
        if (listed != nullptr) {
            listed->modules.push_back({std::wstring(path), module.companyName, module.fileDescription});
        }
        m_lines += L"-- ";
        m_lines += path;
        if (m_options.versionInfo) {
            m_lines += L" (";
            m_lines += module.companyName;
            m_lines += L" / ";
            m_lines += module.fileDescription;
            m_lines += L")";
        }
        m_lines += kCrLf;
    }
}

}  // namespace

void ExpandShortPaths(std::wstring& out, std::wstring text)
{
    if (text.find(L'~') != std::wstring::npos) {
        const bool quoted = text[0] == L'"';
        std::wstring path;
        std::wstring rest;
        if (quoted) {
            const std::size_t close = text.find(L'"', 1);
            path = text.substr(1, close == std::wstring::npos ? std::wstring::npos : close - 1);
            if (close != std::wstring::npos) {
                rest = text.substr(close + 1);
            }
        } else {
            path = text;
        }

        // Ask with room for 256 characters, doubling while the answer needs more; the
        // bound keeps a path that keeps growing from holding the listing up.
        std::vector<wchar_t> buffer(256);
        DWORD length = sys::GetLongPathNameW(path.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
        while (length >= buffer.size() && buffer.size() < 65536) {
            buffer.assign(buffer.size() * 2, L'\0');
            length = sys::GetLongPathNameW(path.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
        }
        if (length != 0 && length < buffer.size()) {
            std::wstring expanded;
            if (quoted) {
                expanded += L'"';
            }
            expanded.append(buffer.data(), length);
            if (quoted) {
                expanded += L'"';
            }
            expanded += rest;
            text = std::move(expanded);
        }
    }
    out += text;
}

std::wstring ListProcesses(const ListOptions& options, std::wstring_view userName, ActivityTable& activity,
                           bool emulation, ReportView& view, std::ostream& messages, ListingResult* result)
{
    if (result != nullptr) {
        *result = ListingResult{};
        result->time = std::chrono::system_clock::now();
        result->options = options;
        result->user = userName;
        result->emulation = emulation;
        OSVERSIONINFOW version = {};
        version.dwOSVersionInfoSize = sizeof(version);
        if (sys::GetVersionExW(&version)) {
            result->system = SystemVersionInfo{version.dwPlatformId, version.dwMajorVersion, version.dwMinorVersion,
                                               version.dwBuildNumber};
        }
    }
    CKestrove engine;
    if (emulation) {
        engine.ReplayProcesses(&TheEmulatedProcessList());
    }
    engine.ChooseBackEnd(options.enumMethod);
    engine.SetOption(EngineOption::VersionInfo, options.versionInfo);
    engine.SetOption(EngineOption::Owner, options.hideSystem || options.hideUser);
    engine.SetOption(EngineOption::Modules, options.modulesMode);
    engine.SetOption(EngineOption::CommandLine, options.showCommand);

    if (result != nullptr) {
        result->backEnd = engine.CurrentBackEnd();
    }
    CListing listing(options, userName, activity, view, result);
    listing.ownProcessId = sys::GetCurrentProcessId();
    view.ClearReport();
    activity.BeginActivityPass(options.activity != 0);

    // The firewall query exists from NT 5.1 on.
    if (sys::IsNtVersionAtLeast(5, 1)) {
        const FirewallVerdict verdict = WriteFirewallLine(view, messages);
        if (result != nullptr) {
            result->firewall = verdict;
        }
    }
    if (options.simple) {
        std::vector<RegisteredProduct> products = QueryRegisteredProducts();
        WriteRegisteredProducts(view, products);
        if (result != nullptr) {
            result->registeredProducts = std::move(products);
        }
    }

    ServiceList services;
    const bool simple = options.simple != 0;
    const bool servicesOnly = options.listMode == ListMode::ServicesOnly;
    if (simple || options.listMode == ListMode::ProcessesServices || servicesOnly) {
        ScanServices(services);
    }
    if (emulation) {
        ReadProcessesFile(services);
    }
    if (simple || servicesOnly) {
        listing.ServiceSection(services);
    }
    if (simple) {
        std::vector<SummaryFinding> findings = ServiceFindings(listing.counters);
        WriteFindings(view, findings);
        if (result != nullptr) {
            result->findings = std::move(findings);
        }
    }
    if (servicesOnly) {
        if (result != nullptr) {
            result->countText = L"n.a.";
        }
        return L"n.a.";
    }

    listing.ProcessWalk(engine, services);

    std::wstring count = L"n.a.";
    if (simple) {
        std::vector<SummaryFinding> findings = ProcessFindings(listing.counters);
        WriteFindings(view, findings);
        if (findings.empty()) {
            view.AppendReportText(std::wstring(kNoKnownProcessesLine) + L"\r\n", ReportColor::Black);
        }
        if (result != nullptr) {
            result->findings.insert(result->findings.end(), std::make_move_iterator(findings.begin()),
                                    std::make_move_iterator(findings.end()));
            for (const SummaryFinding& finding : result->findings) {
                result->summaryLines.push_back({finding.line, finding.colour});
            }
            if (findings.empty()) {
                result->summaryLines.push_back({std::wstring(kNoKnownProcessesLine), ReportColor::Black});
            }
        }
    } else {
        wchar_t buffer[64];
        const int length = std::swprintf(buffer, 64, L"%d of %d shown", listing.shown, listing.total);
        count.assign(buffer, length > 0 ? static_cast<std::size_t>(length) : 0);
    }
    activity.EndActivityPass(options.activity != 0);
    if (result != nullptr) {
        result->shown = listing.shown;
        result->total = listing.total;
        result->countText = count;
    }
    return count;
}
