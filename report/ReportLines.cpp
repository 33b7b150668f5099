// SPDX-License-Identifier: GPL-2.0-or-later
#include "report/ReportLines.h"

#include <cwchar>
#include <string>

#include "report/DetectionSummary.h"
#include "report/MarkedText.h"
#include "report/ModuleFilter.h"
#include "report/RegisteredProductLines.h"
#include "report/ReportView.h"
#include "report/ServiceHostIndex.h"

namespace {

void AppendDecimal(CMarkedText& out, const wchar_t* format, unsigned long value)
{
    // swprintf writes at most 32 wide characters. A failed or empty result appends nothing. "%10lu
    // " right-aligns the value in ten columns: 42 becomes eight spaces, then "42 ".
    wchar_t buffer[32];
    const int length = std::swprintf(buffer, 32, format, value);
    if (length > 0) {
        out.Own(std::wstring_view(buffer, static_cast<std::size_t>(length)));
    }
}

void Append(ReportWriter& view, const CMarkedText& text, ReportColor colour)
{
    // A whole block goes into one append in one colour, with its outside stretches, so a process's
    // module and service lines share its colour.
    view.AppendMarkedText(text.Text(), colour, text.Spans());
}

bool HasVersionText(const ProcessFacts& process)
{
    // Version text counts as present when either company or description is non-empty.
    return !process.company.empty() || !process.description.empty();
}

bool IsNameTable(SignatureTable table)
{
    // Only these three tables add a " -> label" note to a process line. Rows of any other table
    // add nothing there.
    return table == SignatureTable::Firewall || table == SignatureTable::Antivirus ||
           table == SignatureTable::Antispyware;
}

void WriteFirewallLine(const FirewallVerdict& verdict, ReportWriter& view)
{
    // Each state writes one plain line with no outside stretches: Blue with nameInSentence for an
    // error, Green for off, Red for on. Any other state writes nothing.
    switch (verdict.state) {
    case FirewallState::Error:
        view.AppendReportText(L"error checking " + verdict.nameInSentence + L"\r\n", ReportColor::Blue);
        break;
    case FirewallState::Off:
        view.AppendReportText(verdict.name + L" is off\r\n", ReportColor::Green);
        break;
    case FirewallState::On:
        view.AppendReportText(verdict.name + L" is on\r\n", ReportColor::Red);
        break;
    }
}

// Simple and "Services only": a recognised service is a Red line with its vendor
// (except in Simple mode, which only counts it); "Services only" lists the others in
// Black.
void WriteServiceSection(const Listing& listing, ReportWriter& view)
{
    const ServiceList& services = *listing.snapshot.services;
    CMarkedText line(true);
    // Services and their recognitions are indexed in parallel. The loop stops at the shorter of
    // the two vectors.
    for (std::size_t i = 0; i < services.size() && i < listing.services.size(); ++i) {
        if (!IsListedService(services[i])) {
            continue;
        }
        line.Clear();
        // In Simple mode a recognised service writes nothing here.
        if (const std::optional<ServiceRecognition>& match = listing.services[i]) {
            if (!listing.options.simple) {
                line.Outside(services[i].name);
                line.Own(L": ");
                line.Own(match->label);
                line.EndLine();
                Append(view, line, ReportColor::Red);
            }
        } else if (listing.options.listMode == ListMode::ServicesOnly) {
            line.Outside(services[i].name);
            line.EndLine();
            Append(view, line, ReportColor::Black);
        }
    }
}

class CProcessBlocks {
public:
    CProcessBlocks(const Listing& listing, ReportWriter& view) : m_listing(listing), m_options(listing.options), m_view(view)
    {
        // In any other case the index stays default-built and empty, so ServicesOf finds no
        // services.
        if (m_options.servicesMode && listing.snapshot.services) {
            m_serviceHosts = CServiceHostIndex(*listing.snapshot.services);
        }
    }

    void Write()
    {
        const std::vector<ProcessFacts>& processes = *m_listing.snapshot.processes;
        for (std::size_t i = 0; i < processes.size(); ++i) {
            // processes and m_listing.processes are indexed in parallel. Only shown processes are
            // written, each in its finding's colour.
            if (m_listing.processes[i].shown) {
                Block(processes[i], m_listing.processes[i]);
                Append(m_view, m_block, m_listing.processes[i].colour);
            }
        }
    }

private:
    // The process line, then its module or service lines.
    void Block(const ProcessFacts& process, const ProcessFinding& finding)
    {
        m_block.Clear();
        if (m_options.showPid) {
            AppendDecimal(m_block, L"%10lu ", process.id);
        }
        // The finding's command is shown in place of the process name when it has one.
        m_block.Outside(finding.command.empty() ? process.name : finding.command);
        const bool versionText = HasVersionText(process);
        // The text reads " (company / description) ", or " (description) " when the company is
        // empty.
        if (m_options.versionInfo && versionText) {
            m_block.Own(L" (");
            if (!process.company.empty()) {
                m_block.Outside(process.company);
                m_block.Own(L" / ");
            }
            m_block.Outside(process.description);
            m_block.Own(L") ");
        }
        // A parent id of 0 is left out.
        if (m_options.showParentPid && process.parentId != 0) {
            AppendDecimal(m_block, L" - %lu ", process.parentId);
        }
        // Each name row adds its note where no version text says more.
        if (!m_options.versionInfo || !versionText) {
            for (const ProcessRecognition& match : finding.recognised) {
                if (IsNameTable(match.table)) {
                    m_block.Own(L" -> ");
                    m_block.Own(match.label);
                }
            }
        }
        // The note is written only when version info is off and no row matched this program's own
        // process.
        if (finding.own && !finding.matched && !m_options.versionInfo) {
            m_block.Own(L" -> this program (test only)");
        }
        if (finding.matched && !finding.own) {
            // Only a matched process that is not this program's own is looked up. A null result or
            // a Verified state adds nothing.
            const Authenticity* checked = m_listing.AuthenticityOf(process);
            if (checked != nullptr && checked->state != AuthenticityState::Verified) {
                // The reason may name a package of the machine's.
                m_block.Own(L" [not verified: ");
                m_block.Outside(checked->reason);
                m_block.Own(L"]");
            }
        }
        m_block.EndLine();
        if (m_options.modulesMode) {
            ModuleLines(process);
        }
        if (m_options.servicesMode) {
            ServiceLines(process.id);
        }
    }

    void ModuleLines(const ProcessFacts& process)
    {
        // The filter is built per process because it takes the process's name.
        const CModuleFilter filter(m_options, m_listing.snapshot.systemDirectory, process.name);
        for (const ModuleFacts& module : process.modules) {
            if (!filter.Listed(module.path)) {
                continue;
            }
            m_block.Own(L"-- ");
            m_block.Outside(module.path);
            // The module's company and description are written with the separator even when both
            // are empty.
            if (m_options.versionInfo) {
                m_block.Own(L" (");
                m_block.Outside(module.company);
                m_block.Own(L" / ");
                m_block.Outside(module.description);
                m_block.Own(L")");
            }
            m_block.EndLine();
        }
    }

    void ServiceLines(std::uint32_t processId)
    {
        // The hosted services come in list order, and id 0 yields none.
        for (const ServiceEntry* service : m_serviceHosts.ServicesOf(processId)) {
            m_block.Own(L"-- ");
            m_block.Outside(service->name);
            m_block.EndLine();
        }
    }

    const Listing& m_listing;
    const ListOptions& m_options;
    ReportWriter& m_view;
    CServiceHostIndex m_serviceHosts;
    CMarkedText m_block{true};  // reused for every process
};

}  // namespace

void WriteReport(const Listing& listing, ReportWriter& view, bool inputWarnings)
{
    // Order of the report: the clear, the warnings, the firewall line, the registered products
    // (Simple only), the service section and the service findings (Simple only). Then come either
    // the Simple process summary or the process blocks.
    view.ClearReport();
    if (inputWarnings) {
        for (const std::wstring& warning : listing.snapshot.inputWarnings) {
            // Each warning is a plain Orange line with no outside stretches.
            view.AppendReportText(warning + L"\r\n", ReportColor::Orange);
        }
    }
    const ListOptions& options = listing.options;
    if (listing.snapshot.firewall) {
        WriteFirewallLine(*listing.snapshot.firewall, view);
    }
    if (options.simple && listing.snapshot.registeredProducts) {
        WriteRegisteredProducts(view, *listing.snapshot.registeredProducts);
    }
    if (listing.snapshot.services && !listing.services.empty()) {
        WriteServiceSection(listing, view);
    }
    if (options.simple) {
        WriteFindings(view, listing.serviceFindings);
    }
    // "Services only" stops after the service section, and so does a snapshot without processes.
    if (options.listMode == ListMode::ServicesOnly || !listing.snapshot.processes) {
        return;
    }
    if (options.simple) {
        WriteFindings(view, listing.processFindings);
        if (listing.processFindings.empty()) {
            view.AppendReportText(std::wstring(kNoKnownProcessesLine) + L"\r\n", ReportColor::Black);
        }
        CMarkedText line(true);
        // Each trust line is its own append in the colour TrustLines pairs with it.
        for (const auto& [text, colour] : TrustLines(listing)) {
            line.Clear();
            line.Append(text);
            line.EndLine();
            Append(view, line, colour);
        }
        return;
    }
    // A temporary object suffices: it lives only for this one pass over the processes.
    CProcessBlocks(listing, view).Write();
}
