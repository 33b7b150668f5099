#include "report/ReportBuilder.h"

#include <cwchar>
#include <vector>

#include "engine/Kestrove.h"
#include "platform/AsciiCase.h"
#include "platform/System.h"
#include "recognition/EmulationInput.h"
#include "recognition/FirewallQuery.h"
#include "recognition/Matching.h"
#include "recognition/RecognitionCounters.h"
#include "recognition/ServiceScan.h"
#include "report/ActivityTable.h"
#include "report/DetectionSummary.h"
#include "report/ReportColor.h"
#include "report/ReportView.h"

namespace {

constexpr std::wstring_view kCrLf = L"\r\n";

// The firewall query exists from NT 5.1 on.
bool HasFirewall()
{
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof(info);
    if (!sys::GetVersionExW(&info)) {
        return false;
    }
    return info.dwPlatformId == VER_PLATFORM_WIN32_NT &&
           (info.dwMajorVersion > 5 || (info.dwMajorVersion == 5 && info.dwMinorVersion >= 1));
}

void WriteFirewallLine(ReportView& view, std::ostream& messages)
{
    const int state = QueryFirewallState(messages);
    if (state < 0) {
        view.AppendReportText(L"error checking Windows Firewall\r\n", ReportColor::Blue);
    } else if (state == 0) {
        view.AppendReportText(L"Windows Firewall is off\r\n", ReportColor::Green);
    } else {
        view.AppendReportText(L"Windows Firewall is on\r\n", ReportColor::Red);
    }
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

class CListing {
public:
    CListing(const ListOptions& options, std::wstring_view userName, ActivityTable& activity, ReportView& view)
        : m_options(options), m_userName(userName), m_activity(activity), m_view(view)
    {
    }

    void ServiceSection(const ServiceList& services);
    void ProcessWalk(CKestrove& engine, const ServiceList& services);

    RecognitionCounters counters{};
    int total = 0;
    int shown = 0;
    DWORD ownProcessId = 0;

private:
    void ProcessBlock(const CKestrove::CProcessEntry& record, const ServiceList& services);
    bool Skipped(const CKestrove::CProcessEntry& record);
    void AppendModuleLines(const CKestrove::CProcessEntry& record, std::wstring_view name, bool& matched,
                           ReportColor& colour);

    const ListOptions& m_options;
    std::wstring_view m_userName;
    ActivityTable& m_activity;
    ReportView& m_view;
    std::wstring m_windowsDirectory;
    bool m_windowsDirectoryRead = false;
    // Reused for every process: the block and its module lines.
    std::wstring m_block;
    std::wstring m_lines;
    std::wstring m_name;
};

void CListing::ServiceSection(const ServiceList& services)
{
    for (const ServiceEntry& service : services) {
        const auto match = MatchService(service.name, counters);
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
    CKestrove::CProcessEntry record;
    bool more = engine.FirstProcess(record);
    if (more) {
        ++total;
    }
    while (more) {
        if (!Skipped(record)) {
            ++shown;
            ProcessBlock(record, services);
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

void CListing::ProcessBlock(const CKestrove::CProcessEntry& record, const ServiceList& services)
{
    const bool own = record.processId == ownProcessId;
    ReportColor colour = ReportColor::Black;
    bool matched = false;

    m_name.clear();
    ExpandShortPaths(m_name, std::wstring(CKestrove::TextOf(record.fileName)));

    m_block.clear();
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
    const std::wstring& description = record.fileDescription;
    const bool hasVersionText = !company.empty() || !description.empty();
    if (m_options.versionInfo && hasVersionText) {
        m_block += L" (";
        if (!company.empty()) {
            m_block += company;
            m_block += L" / ";
        }
        m_block += description;
        m_block += L") ";
    }
    if (m_options.showParentPid && record.parentProcessId != 0) {
        AppendDecimal(m_block, L" - %lu ", record.parentProcessId);
    }

    // Recognition by the process tables: every matching row colours the block and,
    // when no version text says more, adds its note.
    const bool notes = !m_options.versionInfo || !hasVersionText;
    for (const ProcessMatch& match : MatchProcessName(m_name, own, counters)) {
        if (own) {
            colour = ReportColor::Green;
        } else {
            colour = match.table == ProcessTable::Firewall ? ReportColor::Red : ReportColor::Orange;
        }
        if (notes) {
            m_block += L" -> ";
            m_block += ProcessMatchLabel(match);
        }
        matched = true;
    }

    // Recognition by the company; in Simple mode also after a name matched, so that
    // the summary counts the vendor too.
    if ((!matched || m_options.simple) && !company.empty() && MatchCompany(company, counters)) {
        colour = ReportColor::Blue;
        matched = true;
    }

    m_lines.clear();
    if (m_options.modulesMode && !record.modules.empty()) {
        AppendModuleLines(record, m_name, matched, colour);
    }
    if (m_options.servicesMode && record.processId != 0) {
        for (const ServiceEntry& service : services) {
            if (service.processId == record.processId) {
                m_lines += L"-- ";
                m_lines += service.name;
                m_lines += kCrLf;
            }
        }
    }

    if (own && !matched) {
        colour = ReportColor::DarkYellow;
        if (!m_options.versionInfo) {
            m_block += L" -> this program (test only)";
        }
    }
    m_block += kCrLf;
    m_block += m_lines;

    if (!m_options.simple) {
        m_view.AppendReportText(m_block, colour);
    }
}

void CListing::AppendModuleLines(const CKestrove::CProcessEntry& record, std::wstring_view name, bool& matched,
                                 ReportColor& colour)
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
        if (!matched && !module.companyName.empty() && MatchCompany(module.companyName, counters)) {
            colour = ReportColor::Orange;
            matched = true;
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
                           bool emulation, ReportView& view, std::ostream& messages)
{
    CKestrove engine;
    engine.ChooseBackEnd(options.enumMethod);
    engine.SetOption(EngineOption::VersionInfo, options.versionInfo);
    engine.SetOption(EngineOption::Owner, options.hideSystem || options.hideUser);
    engine.SetOption(EngineOption::Modules, options.modulesMode);
    engine.SetOption(EngineOption::CommandLine, options.showCommand);

    CListing listing(options, userName, activity, view);
    listing.ownProcessId = sys::GetCurrentProcessId();
    view.ClearReport();
    activity.BeginActivityPass(options.activity != 0);

    if (HasFirewall()) {
        WriteFirewallLine(view, messages);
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
        WriteServiceSummary(view, listing.counters);
    }
    if (servicesOnly) {
        return L"n.a.";
    }

    listing.ProcessWalk(engine, services);

    std::wstring count = L"n.a.";
    if (simple) {
        WriteProcessSummary(view, listing.counters);
    } else {
        wchar_t buffer[64];
        const int length = std::swprintf(buffer, 64, L"%d of %d shown", listing.shown, listing.total);
        count.assign(buffer, length > 0 ? static_cast<std::size_t>(length) : 0);
    }
    activity.EndActivityPass(options.activity != 0);
    return count;
}
