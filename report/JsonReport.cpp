// SPDX-License-Identifier: GPL-2.0-or-later
#include "report/JsonReport.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "report/DetectionSummary.h"
#include "report/MachineNames.h"
#include "report/MachineText.h"
#include "report/ModuleFilter.h"

namespace {

// Members in the order written, so that a person reading the document finds the
// header first and the processes last.
using Json = nlohmann::ordered_json;

// Every text in the document goes through MachineUtf8, so each string holds what that conversion
// gives.
Json Text(std::wstring_view text) { return MachineUtf8(text); }

// A text that may be unknown: null when empty.
Json TextOrNull(std::wstring_view text) { return text.empty() ? Json(nullptr) : Text(text); }

// An empty optional becomes JSON null rather than an omitted member, so the member is always
// present.
template <class T>
Json ValueOrNull(const std::optional<T>& value)
{
    return value ? Json(*value) : Json(nullptr);
}

// The result is "0x" and then eight lower-case hex digits, zero-padded. For example, 5 gives
// "0x00000005". That is ten characters plus the zero byte, which fits in the 16-byte buffer, and
// the cast to unsigned long matches the %lx conversion.
std::string HexCode(std::uint32_t code)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08lx", static_cast<unsigned long>(code));
    return text;
}

// The int flags become booleans by != 0, so any nonzero value is written as true. The table
// sources come from the context, not from the options.
Json Options(const Listing& listing, const MachineContext& context)
{
    const ListOptions& options = listing.options;
    Json files = Json::array();
    for (const std::wstring& file : context.signatureFiles) {
        files.push_back(Text(file));
    }
    return Json{
        {"mode", ModeName(options.listMode)},
        {"showPid", options.showPid != 0},
        {"showParentPid", options.showParentPid != 0},
        {"versionInfo", options.versionInfo != 0},
        {"showCommand", options.showCommand != 0},
        {"activity", options.activity != 0},
        {"hideSystem", options.hideSystem != 0},
        {"hideUser", options.hideUser != 0},
        {"hideWindows", options.hideWindows != 0},
        {"hideOwn", options.hideOwn != 0},
        {"baseTables", context.baseTables},
        {"signatureFiles", std::move(files)},
    };
}

// With no verdict, the firewall member is null. In the Error state, code, reason and errno are
// each added only when present, not empty or not zero, so a reader must expect any mix of them.
Json Firewall(const std::optional<FirewallVerdict>& verdict)
{
    if (!verdict) {
        return nullptr;
    }
    Json firewall{{"firewall", Text(verdict->name)}};
    // There is no default case, so a state outside these three leaves the object with only its
    // "firewall" member.
    switch (verdict->state) {
    case FirewallState::Error:
        firewall["state"] = "error";
        // Windows tells the failing call's code; elsewhere the system's words and number.
        if (verdict->windowsCode) {
            firewall["code"] = HexCode(*verdict->windowsCode);
        }
        if (!verdict->reason.empty()) {
            firewall["reason"] = Text(verdict->reason);
        }
        if (verdict->errorNumber != 0) {
            firewall["errno"] = verdict->errorNumber;
        }
        break;
    case FirewallState::Off:
        firewall["state"] = "off";
        break;
    case FirewallState::On:
        firewall["state"] = "on";
        break;
    }
    return firewall;
}

// realTimeProtection and signatureAgeDays are left out when unknown, while upToDate is always
// written and is null for a firewall.
Json RegisteredProducts(const std::vector<RegisteredProduct>& products)
{
    Json list = Json::array();
    for (const RegisteredProduct& product : products) {
        Json entry{{"kind", ProductKindName(product.kind)}, {"name", Text(product.displayName)}, {"on", product.on}};
        // A firewall has no definitions to be up to date.
        entry["upToDate"] = product.kind == ProductKind::Firewall ? Json(nullptr) : Json(product.upToDate);
        if (product.realTimeProtection) {
            entry["realTimeProtection"] = *product.realTimeProtection;
        }
        if (product.signatureAgeDays) {
            entry["signatureAgeDays"] = *product.signatureAgeDays;
        }
        list.push_back(std::move(entry));
    }
    return list;
}

Json Services(const Listing& listing)
{
    // This dereferences the optional unchecked, so the caller must know services were collected.
    // Document calls this only after testing snapshot.services.
    const ServiceList& services = *listing.snapshot.services;
    Json list = Json::array();
    // listing.services is filled only when the listing has a service section, which is the same
    // condition Document tests. The bound on both sizes keeps a shorter recognition vector from
    // being indexed past its end.
    for (std::size_t i = 0; i < services.size() && i < listing.services.size(); ++i) {
        const ServiceEntry& service = services[i];
        const std::optional<ServiceRecognition>& found = listing.services[i];
        Json recognised = nullptr;
        if (found) {
            const ServiceRecognition& match = *found;
            // The recognised member is this object for a match and null otherwise. The colour
            // follows it: red when recognised, black when not.
            recognised = Json{{"column", ColumnName(match.column)}, {"row", match.row},
                              {"fragment", Text(match.fragment)}, {"label", Text(match.label)},
                              {"match", MatchKindName(match.match)}};
        }
        list.push_back(Json{{"name", Text(service.name)},
                            {"serviceName", TextOrNull(service.serviceName)},
                            {"processId", service.processId},
                            {"state", ServiceStateName(service.state)},
                            {"startType", StartTypeName(service.startType)},
                            {"recognised", std::move(recognised)},
                            {"colour", found ? "red" : "black"}});
    }
    return list;
}

// A byte count of zero is treated as not read, so it is written as null, the same as a count that
// is missing.
std::optional<std::uint64_t> WhereRead(const std::optional<std::uint64_t>& bytes)
{
    return bytes && *bytes != 0 ? bytes : std::nullopt;
}

Json Process(const ProcessFacts& process, const ProcessFinding& finding, const Listing& listing)
{
    const ListOptions& options = listing.options;
    Json recognised = Json::array();
    for (const ProcessRecognition& match : finding.recognised) {
        Json entry{{"kind", KindName(match.table)}, {"row", match.row}, {"fragment", Text(match.fragment)},
                   {"label", Text(match.label)}, {"match", MatchKindName(match.match)}};
        if (!match.module.empty()) {
            entry["module"] = Text(match.module);
        }
        recognised.push_back(std::move(entry));
    }
    // The command line is null when it was not collected, and the owner is null when empty.
    // Company and description are always strings, so an empty one appears as "".
    Json entry{
        {"id", process.id},
        {"parentId", process.parentId},
        {"name", Text(process.name)},
        {"commandLine", process.commandLine ? Text(*process.commandLine) : Json(nullptr)},
        {"owner", TextOrNull(process.owner)},
        {"company", Text(process.company)},
        {"description", Text(process.description)},
        {"workingSetPeak", ValueOrNull(WhereRead(process.peakWorkingSet))},
        {"workingSet", ValueOrNull(WhereRead(process.workingSet))},
        {"own", finding.own},
        {"colour", ColourName(finding.colour)},
        {"recognised", std::move(recognised)},
    };
    // The authenticity member appears only for processes whose name CheckExecutables entered in
    // the map. Inside it, by, source and reason are each left out when empty or None.
    if (const Authenticity* checked = listing.AuthenticityOf(process)) {
        Json authenticity{{"state", AuthenticityStateName(checked->state)}};
        if (!checked->by.empty()) {
            authenticity["by"] = Text(checked->by);
        }
        if (checked->source != AuthenticitySource::None) {
            authenticity["source"] = AuthenticitySourceName(checked->source);
        }
        if (!checked->reason.empty()) {
            authenticity["reason"] = Text(checked->reason);
        }
        entry["authenticity"] = std::move(authenticity);
    }
    if (options.modulesMode) {
        // This builds the filter with the same arguments RecogniseProcess uses, so the modules
        // listed here are the ones whose companies could have recognised the process.
        const CModuleFilter filter(options, listing.snapshot.systemDirectory, process.name);
        Json modules = Json::array();
        for (const ModuleFacts& module : process.modules) {
            if (filter.Listed(module.path)) {
                modules.push_back(Json{{"path", Text(module.path)}, {"company", Text(module.company)},
                                       {"description", Text(module.description)}});
            }
        }
        entry["modules"] = std::move(modules);
    }
    if (options.servicesMode) {
        Json services = Json::array();
        // A process with id 0 always gets an empty array, so services whose processId is 0 are
        // never attached to it. The array is also empty when no services were collected.
        if (listing.snapshot.services && process.id != 0) {
            for (const ServiceEntry& service : *listing.snapshot.services) {
                if (service.processId == process.id) {
                    services.push_back(
                        Json{{"name", Text(service.name)}, {"serviceName", TextOrNull(service.serviceName)}});
                }
            }
        }
        entry["services"] = std::move(services);
    }
    return entry;
}

Json Summary(const Listing& listing)
{
    Json findings = Json::array();
    // Service findings come first and process findings after, and "findings" and "lines" follow
    // this one order, so entry i of each describes the same finding.
    std::vector<SummaryFinding> all = listing.serviceFindings;
    all.insert(all.end(), listing.processFindings.begin(), listing.processFindings.end());
    for (const SummaryFinding& finding : all) {
        Json entry{{"kind", KindName(finding.table)}};
        if (finding.table == SignatureTable::Service) {
            entry["column"] = ColumnName(finding.column);
        }
        entry["row"] = finding.row;
        entry["fragment"] = Text(finding.fragment);
        entry["label"] = Text(finding.label);
        entry["count"] = finding.count;
        entry["line"] = Text(finding.line);
        entry["colour"] = ColourName(finding.colour);
        findings.push_back(std::move(entry));
    }
    Json lines = Json::array();
    for (const SummaryFinding& finding : all) {
        lines.push_back(Json{{"text", Text(finding.line)}, {"colour", ColourName(finding.colour)}});
    }
    if (listing.processFindings.empty()) {
        lines.push_back(Json{{"text", Text(kNoKnownProcessesLine)}, {"colour", ColourName(ReportColor::Black)}});
    }
    // The trust lines come last, after the fallback line, in the order TrustLines builds them.
    for (const auto& [text, colour] : TrustLines(listing)) {
        lines.push_back(Json{{"text", Text(text.Text())}, {"colour", ColourName(colour)}});
    }
    return Json{{"findings", std::move(findings)}, {"lines", std::move(lines)}};
}

// The system as it names itself: Windows by its version numbers, a Unix-like system by
// its kernel and distribution.
Json System(const SystemFacts& system)
{
    // When both descriptions are present, the Windows version numbers win. With neither present,
    // the system member is null.
    if (system.windows) {
        return Json{{"platformId", system.windows->platformId},
                    {"major", system.windows->major},
                    {"minor", system.windows->minor},
                    {"build", system.windows->build}};
    }
    if (system.kernel) {
        return Json{{"name", Text(system.kernel->system)},
                    {"kernel", Text(system.kernel->release)},
                    {"distribution", TextOrNull(system.kernel->distribution)}};
    }
    return nullptr;
}

Json Document(const Listing& listing, const MachineContext& context)
{
    const Snapshot& snapshot = listing.snapshot;
    // ordered_json keeps insertion order, so the header members come first, then the optional
    // sections added below, and count comes last.
    Json document{
        {"format", Json{{"name", "kestrove-listing"}, {"version", kJsonFormatVersion}}},
        {"program", Json{{"name", "Kestrove"}, {"version", context.programVersion}}},
        {"host", Text(context.host)},
        {"time", Rfc3339Utc(snapshot.time)},
        {"user", Text(snapshot.user)},
        {"emulation", snapshot.replayed},
        {"system", System(snapshot.system)},
        {"backEnd", snapshot.backEnd},
        {"options", Options(listing, context)},
        {"firewall", Firewall(snapshot.firewall)},
    };
    // Registered products are written only in Simple mode and only when they were collected, which
    // RequestFor asks for only in Simple mode.
    if (listing.options.simple && snapshot.registeredProducts) {
        document["registeredProducts"] = RegisteredProducts(*snapshot.registeredProducts);
    }
    // The service section's services, in Simple and "Services only" mode.
    if (snapshot.services && (listing.options.simple || listing.options.listMode == ListMode::ServicesOnly)) {
        document["services"] = Services(listing);
    }
    if (snapshot.processes) {
        Json processes = Json::array();
        // listing.processes is indexed parallel to snapshot.processes, because ListingOf resizes
        // it to ProcessCount(). Only processes that FilterListing marked shown are written.
        for (std::size_t i = 0; i < snapshot.processes->size(); ++i) {
            if (listing.processes[i].shown) {
                processes.push_back(Process((*snapshot.processes)[i], listing.processes[i], listing));
            }
        }
        document["processes"] = std::move(processes);
    }
    if (listing.options.simple) {
        document["summary"] = Summary(listing);
    }
    // shown and total are null when no process list was collected, since FilterListing sets them
    // only then. The text is "n.a." or, for example, "12 of 40 shown".
    document["count"] = Json{{"shown", ValueOrNull(listing.shown)},
                             {"total", ValueOrNull(listing.total)},
                             {"text", Text(listing.countText)}};
    return document;
}

}  // namespace

std::string WriteJsonReport(const Listing& listing, const MachineContext& context)
{
    // The library reports misuse by exceptions; none may leave the report layer.
    try {
        // An indent of -1 gives the single-line form. Passing false for ensure_ascii writes
        // non-ASCII characters as UTF-8 bytes instead of escapes, and the replace handler
        // substitutes invalid UTF-8 instead of throwing.
        return Document(listing, context).dump(-1, ' ', false, Json::error_handler_t::replace);
    } catch (const std::exception&) {
        // The empty string is the only failure signal the caller receives.
        return {};
    }
}
