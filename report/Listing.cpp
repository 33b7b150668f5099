// SPDX-License-Identifier: GPL-2.0-or-later
#include "report/Listing.h"

#include <cwchar>
#include <utility>

#include "report/ActivityTable.h"
#include "report/DetectionSummary.h"
#include "report/ModuleFilter.h"
#include "report/ShortPaths.h"
#include "snapshot/SnapshotSource.h"

namespace {

// Services are collected in Simple, Processes-and-Services and Services-only modes. Processes are
// collected in every mode except Services only. Owners are read only when a Hide filter needs
// them, and registered products only in Simple mode.
CollectRequest RequestFor(const ListOptions& options)
{
    CollectRequest request;
    request.backEnd = options.enumMethod;
    request.registeredProducts = options.simple != 0;
    request.services = options.simple || options.listMode == ListMode::ProcessesServices ||
                       options.listMode == ListMode::ServicesOnly;
    request.processes = options.listMode != ListMode::ServicesOnly;
    request.owner = options.hideSystem || options.hideUser;
    request.commandLine = options.showCommand != 0;
    request.modules = options.modulesMode != 0;
    request.versionTexts = options.versionInfo != 0;
    return request;
}

// Processes-and-Services mode collects services but has no service section: its services are only
// attached to their processes in the JSON report, and they are never recognised.
bool HasServiceSection(const ListOptions& options)
{
    return options.simple || options.listMode == ListMode::ServicesOnly;
}

// A value outside the three enumerators falls back to the firewall table rather than leaving the
// switch without a result.
SignatureTable SignatureTableOf(ProcessTable table)
{
    switch (table) {
    case ProcessTable::Firewall: return SignatureTable::Firewall;
    case ProcessTable::Antivirus: return SignatureTable::Antivirus;
    case ProcessTable::Antispyware: return SignatureTable::Antispyware;
    }
    return SignatureTable::Firewall;
}

// A row of the tables as the listing names it.
ProcessRecognition RecognitionOf(const CSignatureTables& tables, SignatureTable table, std::size_t row,
                                 std::wstring_view module = {})
{
    ProcessRecognition recognition;
    recognition.table = table;
    recognition.row = row;
    recognition.module = module;
    // A row past the end of the table leaves fragment, label and match at their defaults, so the
    // recognition keeps only its table, row and module.
    const std::vector<SignatureRow>& rows = tables.Rows(table);
    if (row < rows.size()) {
        recognition.fragment = rows[row].fragment;
        recognition.label = rows[row].label;
        recognition.match = rows[row].kind;
    }
    return recognition;
}

// The process tables by name, then the vendor table by the company, then, in modules
// mode and while nothing matched, the companies of the modules the listing shows. Each
// rule that fires sets the colour; the last one decides.
void RecogniseProcess(const ProcessFacts& process, const Listing& listing, const CSignatureTables& tables,
                      ProcessFinding& finding)
{
    const ListOptions& options = listing.options;
    finding.own = process.id == listing.snapshot.ownProcessId;
    // Every name match is recorded, and each one sets the colour again: Green for the program's
    // own process, Red for a firewall row, Orange otherwise. With several matches, the last one
    // decides the colour.
    for (const ProcessMatch& match : MatchProcessName(tables, process.name, finding.own)) {
        finding.recognised.push_back(RecognitionOf(tables, SignatureTableOf(match.table), match.row));
        if (finding.own) {
            finding.colour = ReportColor::Green;
        } else {
            finding.colour = match.table == ProcessTable::Firewall ? ReportColor::Red : ReportColor::Orange;
        }
        finding.matched = true;
    }

    std::vector<std::size_t> rows;
    // In Simple mode the company counts also after a name matched, so that the summary
    // counts the vendor too.
    if ((!finding.matched || options.simple) && !process.company.empty() &&
        MatchCompany(tables, process.company, &rows)) {
        // Every matching vendor row is recorded, and Blue replaces any colour the name rows set.
        // So in Simple mode a process matched by both its name and its company shows Blue.
        for (const std::size_t row : rows) {
            finding.recognised.push_back(RecognitionOf(tables, SignatureTable::Company, row));
        }
        finding.colour = ReportColor::Blue;
        finding.matched = true;
    }

    // Modules are read only while nothing has matched, and the loop breaks after the first module
    // whose company matches. That module's rows are recorded with its path, and the colour becomes
    // Orange.
    if (options.modulesMode) {
        const CModuleFilter filter(options, listing.snapshot.systemDirectory, process.name);
        for (const ModuleFacts& module : process.modules) {
            if (finding.matched) {
                break;
            }
            // rows is emptied before each module so that only this module's rows are in it when it
            // matches.
            rows.clear();
            if (filter.Listed(module.path) && !module.company.empty() && MatchCompany(tables, module.company, &rows)) {
                for (const std::size_t row : rows) {
                    finding.recognised.push_back(RecognitionOf(tables, SignatureTable::Company, row, module.path));
                }
                finding.colour = ReportColor::Orange;
                finding.matched = true;
            }
        }
    }

    // The program's own process gets DarkYellow only when no name, company or module rule fired.
    if (finding.own && !finding.matched) {
        finding.colour = ReportColor::DarkYellow;
    }
}

std::optional<ServiceRecognition> RecogniseService(const ServiceEntry& service, const CSignatureTables& tables)
{
    // For a Vendor match, the recognition's fragment holds the row's label, the same way
    // ServiceFinding fills it.
    const std::optional<ServiceMatch> match = MatchService(tables, service.name, service.serviceName);
    if (!match) {
        return std::nullopt;
    }
    const SignatureRow& row = tables.Rows(SignatureTable::Service)[match->row];
    return ServiceRecognition{match->column, match->row,
                              match->column == ServiceColumn::Vendor ? row.label : row.fragment, row.label, row.kind};
}

// The Hide filters run before the activity check. A hidden process therefore never reaches
// CheckActivity, so its entry stays unseen and EndActivityPass drops it.
bool Skipped(const ProcessFacts& process, const Listing& listing, ActivityTable& activity)
{
    const ListOptions& options = listing.options;
    if (options.hideSystem && process.systemOwner) {
        return true;
    }
    // An owner that could not be read is nobody's, not the user's, even when the
    // user's own name could not be read either.
    if (options.hideUser && !process.owner.empty() && process.owner == listing.snapshot.user) {
        return true;
    }
    // CheckActivity is called for every process that is not hidden, even with activity off; in
    // that case it stores the process's times and returns true.
    return !activity.CheckActivity(options.activity != 0, process);
}

// A row past the end of the counter vector is ignored rather than counted.
void Count(std::vector<std::int32_t>& counts, std::size_t row)
{
    if (row < counts.size()) {
        ++counts[row];
    }
}

// What the shown processes and the service section count: every row that recognised
// them, except the name rows of the program's own process.
void CountFindings(Listing& listing)
{
    RecognitionCounters& counters = listing.counters;
    for (std::size_t i = 0; i < listing.services.size(); ++i) {
        const std::optional<ServiceRecognition>& service = listing.services[i];
        // A recognised service counts only when IsListedService accepts it. Its column picks the
        // counter: vendor matches go to serviceVendor, fragment matches to serviceFragment.
        if (service && IsListedService((*listing.snapshot.services)[i])) {
            Count(service->column == ServiceColumn::Vendor ? counters.serviceVendor : counters.serviceFragment,
                  service->row);
        }
    }
    // Only shown processes count. For the program's own process the name-table rows are skipped,
    // but its company rows still count.
    for (const ProcessFinding& finding : listing.processes) {
        if (!finding.shown) {
            continue;
        }
        for (const ProcessRecognition& match : finding.recognised) {
            switch (match.table) {
            case SignatureTable::Firewall:
                if (!finding.own) Count(counters.firewall, match.row);
                break;
            case SignatureTable::Antivirus:
                if (!finding.own) Count(counters.antivirus, match.row);
                break;
            case SignatureTable::Antispyware:
                if (!finding.own) Count(counters.antispyware, match.row);
                break;
            case SignatureTable::Company:
                Count(counters.company, match.row);
                break;
            case SignatureTable::Service:
                break;
            }
        }
    }
}

// The text Show Command shows: the command line between double quotes unless it
// begins with one, its path in long form.
std::wstring CommandText(const std::wstring& commandLine, SnapshotSource* source)
{
    // The caller must pass a non-empty command line, since command[0] is read unchecked; ListingOf
    // checks this. The whole line is quoted, arguments included: a.exe -q becomes "a.exe -q".
    std::wstring command = commandLine;
    if (command[0] != L'"') {
        command = L"\"" + command + L"\"";
    }
    std::wstring out;
    // Without a source, as in RecogniseSnapshot, the quoted text is kept with its short paths
    // unexpanded.
    if (source != nullptr) {
        ExpandShortPaths(out, std::move(command), *source);
    } else {
        out = std::move(command);
    }
    return out;
}

Listing ListingOf(Snapshot snapshot, const ListOptions& options, const CSignatureTables& tables,
                  SnapshotSource* source)
{
    Listing listing{std::move(snapshot), options, {}, {}, RecognitionCounters(tables), {}, {}, {}, {}, {}, {}};
    listing.processes.resize(listing.ProcessCount());
    if (options.showCommand && listing.snapshot.processes) {
        const std::vector<ProcessFacts>& processes = *listing.snapshot.processes;
        for (std::size_t i = 0; i < processes.size(); ++i) {
            if (processes[i].commandLine && !processes[i].commandLine->empty()) {
                listing.processes[i].command = CommandText(*processes[i].commandLine, source);
            }
        }
    }
    return listing;
}

// Services are recognised only when the listing has a service section. In Processes-and-Services
// mode listing.services therefore stays empty, so CountFindings, TrustLines and the JSON services
// loop see no service.
void Recognise(Listing& listing, const CSignatureTables& tables)
{
    if (listing.snapshot.services && HasServiceSection(listing.options)) {
        listing.services.reserve(listing.snapshot.services->size());
        for (const ServiceEntry& service : *listing.snapshot.services) {
            listing.services.push_back(RecogniseService(service, tables));
        }
    }
    if (listing.snapshot.processes) {
        const std::vector<ProcessFacts>& processes = *listing.snapshot.processes;
        for (std::size_t i = 0; i < processes.size(); ++i) {
            RecogniseProcess(processes[i], listing, tables, listing.processes[i]);
        }
    }
}

}  // namespace

const Authenticity* Listing::AuthenticityOf(const ProcessFacts& process) const
{
    // The map is keyed by the process name, so every process sharing a name shares one verdict.
    const auto found = authenticity.find(process.name);
    return found == authenticity.end() ? nullptr : &found->second;
}

std::wstring_view ExecutableOf(const ProcessFacts& process)
{
    // The name counts as a file only when it is an absolute path. "/x" passes, and so do "C:\a"
    // (longer than 3) and "\\s" (longer than 2). "C:\" and a bare "a.exe" give an empty view.
    const std::wstring_view name = process.name;
    const bool unixPath = name.size() > 1 && name[0] == L'/';
    const bool drivePath = name.size() > 3 && name[1] == L':' && (name[2] == L'\\' || name[2] == L'/');
    const bool uncPath = name.size() > 2 && name[0] == L'\\' && name[1] == L'\\';
    return unixPath || drivePath || uncPath ? name : std::wstring_view{};
}

void CheckExecutables(Listing& listing, SnapshotSource& source)
{
    const ListOptions& options = listing.options;
    // Nothing is checked when checking is off, when the snapshot was replayed, or when no
    // processes were collected, so the authenticity map stays empty.
    if (options.checkFiles == CheckFiles::None || listing.snapshot.replayed || !listing.snapshot.processes) {
        return;
    }
    std::vector<std::wstring> paths;
    const std::vector<ProcessFacts>& processes = *listing.snapshot.processes;
    for (std::size_t i = 0; i < processes.size(); ++i) {
        const ProcessFinding& finding = listing.processes[i];
        // The program's own process is recognised only to try the rows out.
        if (!finding.shown || (options.checkFiles == CheckFiles::Recognised && (!finding.matched || finding.own))) {
            continue;
        }
        // The emplace checks each name only once: a later process with the same name finds the
        // entry already present and is skipped.
        const auto [entry, added] = listing.authenticity.emplace(processes[i].name, Authenticity{});
        if (!added) {
            continue;
        }
        const std::wstring_view path = ExecutableOf(processes[i]);
        if (path.empty()) {
            // The system named the process but not its file (an executable the account
            // may not see): there is nothing to check.
            entry->second.reason = L"could not be checked: its file is not known";
        } else {
            paths.emplace_back(path);
        }
    }
    if (paths.empty()) {
        return;
    }
    // All paths go in one batch, and the verdicts are matched to paths by position; any path
    // without a verdict gets a default Authenticity. The path is the process name itself, so each
    // verdict replaces the placeholder entered above.
    const std::vector<Authenticity> verdicts = source.CheckFiles(paths);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        listing.authenticity[paths[i]] = i < verdicts.size() ? verdicts[i] : Authenticity{};
    }
}

// A name-table label is preferred. Failing that, the first company row gives its label, or its
// fragment when the label is empty. With neither, the result is an empty view.
std::wstring_view ProductLabelOf(const ProcessFinding& finding)
{
    for (const ProcessRecognition& match : finding.recognised) {
        if (match.table != SignatureTable::Company && match.table != SignatureTable::Service) {
            return match.label;
        }
    }
    for (const ProcessRecognition& match : finding.recognised) {
        if (match.table == SignatureTable::Company) {
            return match.label.empty() ? std::wstring_view(match.fragment) : std::wstring_view(match.label);
        }
    }
    return {};
}

std::vector<std::pair<CMarkedText, ReportColor>> TrustLines(const Listing& listing)
{
    std::vector<std::pair<CMarkedText, ReportColor>> lines;
    // Like CheckExecutables, this gives nothing when checking is off or the snapshot was replayed,
    // so no "Not verified" or "Not running" line appears without a check.
    if (listing.options.checkFiles == CheckFiles::None || listing.snapshot.replayed) {
        return lines;
    }
    if (listing.snapshot.processes) {
        const std::vector<ProcessFacts>& processes = *listing.snapshot.processes;
        for (std::size_t i = 0; i < processes.size(); ++i) {
            const ProcessFinding& finding = listing.processes[i];
            const Authenticity* checked = listing.AuthenticityOf(processes[i]);
            // A process gets a line only when it is shown, recognised, not the program's own,
            // checked, and not Verified, with its product label and the reason.
            if (!finding.shown || !finding.matched || finding.own || checked == nullptr ||
                checked->state == AuthenticityState::Verified) {
                continue;
            }
            CMarkedText line;
            line.Own(L"Not verified: ");
            // Texts taken from the system (the process name and the reason) go in through Outside,
            // and the program's own words go in through Own.
            line.Outside(processes[i].name);
            line.Own(L" (");
            line.Own(ProductLabelOf(finding));
            line.Own(L"): ");
            line.Outside(checked->reason);
            lines.emplace_back(std::move(line), ReportColor::Orange);
        }
    }
    if (listing.snapshot.services) {
        const ServiceList& services = *listing.snapshot.services;
        for (std::size_t i = 0; i < services.size() && i < listing.services.size(); ++i) {
            const ServiceState state = services[i].state;
            // A recognised service whose state is known and is not Running gives a "Not running:
            // <name> (<label>)" line. A service in the Unknown state gives no line.
            if (listing.services[i] && state != ServiceState::Running && state != ServiceState::Unknown) {
                CMarkedText line;
                line.Own(L"Not running: ");
                line.Outside(services[i].name);
                line.Own(L" (");
                line.Own(listing.services[i]->label);
                line.Own(L")");
                lines.emplace_back(std::move(line), ReportColor::Orange);
            }
        }
    }
    return lines;
}

// There is no source here, so short paths stay unexpanded, and nothing is filtered or checked:
// shown, counts and findings stay empty until FilterListing runs.
Listing RecogniseSnapshot(Snapshot snapshot, const ListOptions& options, const CSignatureTables& tables)
{
    Listing listing = ListingOf(std::move(snapshot), options, tables, nullptr);
    Recognise(listing, tables);
    return listing;
}

void FilterListing(Listing& listing, const CSignatureTables& tables, ActivityTable& activity)
{
    const ListOptions& options = listing.options;
    const bool activityOn = options.activity != 0;
    // The pass must open before any process is checked and close after the last one. Otherwise
    // entries from an earlier listing would either all be wiped or never be dropped.
    activity.BeginActivityPass(activityOn);
    if (listing.snapshot.processes) {
        const std::vector<ProcessFacts>& processes = *listing.snapshot.processes;
        int shown = 0;
        for (std::size_t i = 0; i < processes.size(); ++i) {
            listing.processes[i].shown = !Skipped(processes[i], listing, activity);
            shown += listing.processes[i].shown ? 1 : 0;
        }
        activity.EndActivityPass(activityOn);
        // shown and total are set only when processes were collected, so without processes both
        // stay empty and the count text becomes "n.a.".
        listing.shown = shown;
        listing.total = static_cast<int>(processes.size());
    }
    // The counting must follow the loop above, since CountFindings counts only processes already
    // marked shown.
    CountFindings(listing);
    if (options.simple) {
        listing.serviceFindings = ServiceFindings(listing.counters, tables);
        listing.processFindings = ProcessFindings(listing.counters, tables);
    }
    if (options.simple || !listing.shown) {
        listing.countText = L"n.a.";
    } else {
        wchar_t buffer[64];
        // With 12 of 40 processes shown, the text is "12 of 40 shown". A negative return from
        // swprintf leaves the text empty.
        const int length = std::swprintf(buffer, 64, L"%d of %d shown", *listing.shown, *listing.total);
        listing.countText.assign(buffer, length > 0 ? static_cast<std::size_t>(length) : 0);
    }
}

// The steps run in a fixed order: collect, recognise, filter, check. CheckExecutables needs the
// shown and matched flags that the two steps before it set.
Listing MakeListing(const ListOptions& options, std::wstring_view userName, SnapshotSource& source,
                    const CSignatureTables& tables, ActivityTable& activity, std::ostream& messages)
{
    Snapshot snapshot;
    // The snapshot time is taken before collecting, so it marks the start of the collection.
    snapshot.time = std::chrono::system_clock::now();
    source.Collect(RequestFor(options), snapshot, messages);
    snapshot.user = userName;
    if (snapshot.processes) {
        for (ProcessFacts& process : *snapshot.processes) {
            // Only names containing a tilde go through ExpandShortPaths; every other name is kept
            // as collected.
            if (process.name.find(L'~') != std::wstring::npos) {
                std::wstring name;
                ExpandShortPaths(name, std::move(process.name), source);
                process.name = std::move(name);
            }
        }
    }
    Listing listing = ListingOf(std::move(snapshot), options, tables, &source);
    Recognise(listing, tables);
    FilterListing(listing, tables, activity);
    CheckExecutables(listing, source);
    return listing;
}
