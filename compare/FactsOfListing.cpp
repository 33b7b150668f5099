// SPDX-License-Identifier: GPL-2.0-or-later
#include "compare/FactsOfListing.h"

#include <utility>

#include "report/MachineNames.h"
#include "report/ModuleFilter.h"

namespace {

// Follows the same rule as ReadProcess in ListingJson.cpp, so a live listing and its JSON document
// give the same label.
std::wstring LabelOf(const ProcessRecognition& match)
{
    // A company row without an alias goes by its company.
    if (match.table == SignatureTable::Company && match.label.empty()) {
        return match.fragment;
    }
    return match.label;
}

// Each recognition gives its own Finding, so a process matching several rows gives several
// findings that share its name, command line and authenticity. Hidden processes are skipped, and
// so is the listing's own process. Index i pairs a snapshot process with its entry in
// listing.processes. The caller runs this only when snapshot.processes holds a value.
void ProcessFindings(const Listing& listing, ListingFacts& facts)
{
    const std::vector<ProcessFacts>& processes = *listing.snapshot.processes;
    for (std::size_t i = 0; i < processes.size(); ++i) {
        const ProcessFinding& finding = listing.processes[i];
        if (!finding.shown || finding.own) {
            continue;
        }
        const ProcessFacts& process = processes[i];
        // Where no authenticity is recorded, the findings leave it unset.
        const Authenticity* checked = listing.AuthenticityOf(process);
        for (const ProcessRecognition& match : finding.recognised) {
            Finding found;
            found.kind = KindName(match.table);
            found.label = LabelOf(match);
            found.type = SourceType::Process;
            found.name = process.name;
            found.commandLine = process.commandLine;
            if (checked != nullptr) {
                found.authenticity = checked->state;
            }
            facts.findings.push_back(std::move(found));
        }
    }
}

// Only recognised services give findings. The loop stops at the shorter of the two lists.
void ServiceFindings(const Listing& listing, ListingFacts& facts)
{
    const ServiceList& services = *listing.snapshot.services;
    for (std::size_t i = 0; i < services.size() && i < listing.services.size(); ++i) {
        if (const std::optional<ServiceRecognition>& match = listing.services[i]) {
            Finding found;
            found.kind = KindName(SignatureTable::Service);
            found.label = match->label;
            found.type = SourceType::Service;
            found.name = services[i].name;
            // Unknown stays unset, as ReadServices in ListingJson.cpp does, so the two sources
            // compare alike.
            if (services[i].state != ServiceState::Unknown) {
                found.serviceState = services[i].state;
            }
            facts.findings.push_back(std::move(found));
        }
    }
}

// Both the label and the name are the display name, matching ReadRegisteredProducts.
void RegisteredFindings(const std::vector<RegisteredProduct>& products, ListingFacts& facts)
{
    for (const RegisteredProduct& product : products) {
        Finding found;
        found.kind = ProductKindName(product.kind);
        found.label = product.displayName;
        found.type = SourceType::Registered;
        found.name = product.displayName;
        found.on = product.on;
        // A firewall has no definitions to be up to date.
        if (product.kind != ProductKind::Firewall) {
            found.upToDate = product.upToDate;
        }
        facts.findings.push_back(std::move(found));
    }
}

// Uses the same skip rule as ProcessFindings, so the process list and the findings cover the same
// processes. When modules are listed, each process gets its own CModuleFilter, and only the paths
// it reports as listed are kept.
void ListProcesses(const Listing& listing, ListingFacts& facts)
{
    const std::vector<ProcessFacts>& processes = *listing.snapshot.processes;
    for (std::size_t i = 0; i < processes.size(); ++i) {
        const ProcessFinding& finding = listing.processes[i];
        if (!finding.shown || finding.own) {
            continue;
        }
        const ProcessFacts& process = processes[i];
        ListedProcess& listed = facts.processes.emplace_back();
        listed.key = ProcessKey{process.name, process.commandLine};
        if (facts.modulesListed) {
            const CModuleFilter filter(listing.options, listing.snapshot.systemDirectory, process.name);
            for (const ModuleFacts& module : process.modules) {
                if (filter.Listed(module.path)) {
                    listed.modules.push_back(module.path);
                }
            }
        }
    }
}

}  // namespace

// The flags decide which sections are read. A Simple listing gives the service section and the
// registered products (where the snapshot has them) but no process list. "Services only" gives the
// service section alone. The other modes give processes one by one, with modules where modulesMode
// is set.
ListingFacts FactsOfListing(const Listing& listing, bool baseTables, ListingOrigin origin)
{
    const ListOptions& options = listing.options;
    ListingFacts facts;
    facts.origin = std::move(origin);
    facts.options = options;
    facts.baseTables = baseTables;
    facts.firewall = listing.snapshot.firewall;
    facts.processesWalked = listing.snapshot.processes.has_value();
    // The service section is counted only in Simple or "Services only", matching what ListingFacts
    // records.
    facts.serviceSection =
        listing.snapshot.services && (options.simple || options.listMode == ListMode::ServicesOnly);
    facts.registeredProducts = options.simple && listing.snapshot.registeredProducts;
    // This is the same formula that ReadDocument uses, so live and read-back facts agree.
    facts.processList = facts.processesWalked && !options.simple && options.listMode != ListMode::ServicesOnly;
    facts.modulesListed = facts.processList && options.modulesMode;
    if (facts.registeredProducts) {
        RegisteredFindings(*listing.snapshot.registeredProducts, facts);
    }
    if (facts.serviceSection) {
        ServiceFindings(listing, facts);
    }
    if (facts.processesWalked) {
        ProcessFindings(listing, facts);
    }
    if (facts.processList) {
        ListProcesses(listing, facts);
    }
    return facts;
}
