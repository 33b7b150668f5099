// SPDX-License-Identifier: GPL-2.0-or-later
// The listing made now and a listing read back from its JSON must give the same facts,
// or a comparison of a saved listing with the machine as it is would invent changes.
#include <gtest/gtest.h>

#include "compare/Comparison.h"
#include "compare/FactsOfListing.h"
#include "compare/ListingJson.h"
#include "recognition/SignatureTables.h"
#include "report/ActivityTable.h"
#include "report/JsonReport.h"
#include "report/Listing.h"

namespace {

// Modules are given as paths only; the two empty strings fill the remaining ModuleFacts fields.
ProcessFacts Process(std::uint32_t id, std::wstring name, std::optional<std::wstring> commandLine,
                     std::vector<std::wstring> modules = {})
{
    ProcessFacts process;
    process.id = id;
    process.name = std::move(name);
    process.commandLine = std::move(commandLine);
    for (std::wstring& path : modules) {
        process.modules.push_back(ModuleFacts{std::move(path), L"", L""});
    }
    return process;
}

// Makes a listing through the same recognition and filtering a real run uses: firewall off, two
// registered products, a stopped service and one of unknown state, and four processes. One file is
// marked tampered after filtering, so authenticity also has to survive the JSON round trip.
Listing MakeTestListing(std::int32_t mode)
{
    ListOptions options;
    options.listMode = mode;
    SetModeFlags(options);
    options.showCommand = 1;
    options.hideWindows = 1;
    options.checkFiles = CheckFiles::Recognised;
    Snapshot snapshot;
    // Matches the id of the fourth process below, which is therefore the program's own process.
    snapshot.ownProcessId = 40;
    snapshot.systemDirectory = L"C:\\Windows";
    snapshot.firewall = FirewallVerdict{FirewallState::Off, L"Windows Firewall", L"Windows Firewall", {}, {}, 0};
    snapshot.registeredProducts =
        std::vector<RegisteredProduct>{{ProductKind::Antivirus, L"Avira Security", true, false, {}, {}},
                                       {ProductKind::Firewall, L"ZoneAlarm Firewall", true, false, {}, {}}};
    snapshot.services = ServiceList{{L"Avira scheduler", 0, L"AntiVirSchedulerService", false, ServiceState::Stopped,
                                     StartType::Automatic},
                                    {L"Windows Audio", 0, L"Audiosrv", false, ServiceState::Unknown, StartType::Manual}};
    snapshot.processes = std::vector<ProcessFacts>{
        Process(10, L"C:\\Program Files\\Avira\\avguard.exe", L"\"C:\\Program Files\\Avira\\avguard.exe\" /x",
                {L"C:\\Program Files\\Avira\\avguard.exe", L"C:\\Windows\\System32\\ntdll.dll",
                 L"C:\\Program Files\\Avira\\avcore.dll"}),
        Process(20, L"C:\\Zone\\vsmon.exe", std::nullopt),
        Process(30, L"C:\\Windows\\explorer.exe", L"explorer.exe"),
        Process(40, L"C:\\Kestrove\\kestrove.exe", L"kestrove.exe"),
    };
    const CSignatureTables tables = CSignatureTables::BuiltIn();
    Listing listing = RecogniseSnapshot(std::move(snapshot), options, tables);
    ActivityTable activity;
    FilterListing(listing, tables, activity);
    listing.authenticity[L"C:\\Program Files\\Avira\\avguard.exe"] =
        Authenticity{AuthenticityState::Tampered, AuthenticitySource::Authenticode, L"", L"signature does not match the file"};
    return listing;
}

// Compares only the fields of a finding that the listing JSON carries; a full equality would also
// compare fields the reader cannot restore.
bool SameFinding(const Finding& a, const Finding& b)
{
    return a.kind == b.kind && a.label == b.label && a.type == b.type && a.name == b.name &&
           a.commandLine == b.commandLine && a.authenticity == b.authenticity && a.serviceState == b.serviceState &&
           a.on == b.on && a.upToDate == b.upToDate;
}

TEST(FactsOfListing, AListingAndItsJsonGiveTheSameFacts)
{
    // Three modes, since each writes different sections; findings and processes are compared by
    // index, so their order must survive the round trip as well.
    for (const std::int32_t mode : {ListMode::Simple, ListMode::ProcessesModules, ListMode::ServicesOnly}) {
        SCOPED_TRACE(mode);
        const Listing listing = MakeTestListing(mode);
        const ListingFacts made = FactsOfListing(listing, false, ListingOrigin{});
        ListingFacts read;
        std::string error;
        ASSERT_TRUE(ReadListingJson(WriteJsonReport(listing, MachineContext{}), read, error)) << error;

        ASSERT_EQ(made.findings.size(), read.findings.size());
        EXPECT_FALSE(made.findings.empty()) << "the fixture recognises something in every mode";
        for (std::size_t i = 0; i < made.findings.size(); ++i) {
            EXPECT_TRUE(SameFinding(made.findings[i], read.findings[i])) << i;
        }
        ASSERT_EQ(made.processes.size(), read.processes.size());
        for (std::size_t i = 0; i < made.processes.size(); ++i) {
            EXPECT_EQ(made.processes[i].key, read.processes[i].key);
            EXPECT_EQ(made.processes[i].modules, read.processes[i].modules);
        }
        EXPECT_EQ(made.processList, read.processList);
        EXPECT_EQ(made.modulesListed, read.modulesListed);
        EXPECT_EQ(made.serviceSection, read.serviceSection);
        EXPECT_EQ(made.registeredProducts, read.registeredProducts);
        EXPECT_EQ(made.options.listMode, read.options.listMode);
        EXPECT_EQ(made.options.showCommand, read.options.showCommand);
        EXPECT_EQ(made.options.hideWindows, read.options.hideWindows);
        // Ties the checks to their purpose: a listing compared with its own read-back must show no
        // change.
        EXPECT_FALSE(CompareListings(made, read).Changed());
    }
}

TEST(FactsOfListing, TheOwnProcessAndHiddenModulesAreLeftOut)
{
    const ListingFacts facts = FactsOfListing(MakeTestListing(ListMode::ProcessesModules), false, ListingOrigin{});
    // Four processes go in and three come out: id 40 is the snapshot's own process id.
    ASSERT_EQ(facts.processes.size(), 3u) << "the program's own process is another one at every run";
    // The module under C:\Windows is dropped because the options hide Windows files; the other two
    // keep their order.
    EXPECT_EQ(facts.processes[0].modules,
              (std::vector<std::wstring>{L"C:\\Program Files\\Avira\\avguard.exe", L"C:\\Program Files\\Avira\\avcore.dll"}))
        << "Hide Windows leaves out what the listing did not show";
}

}  // namespace
