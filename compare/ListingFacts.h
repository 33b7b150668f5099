// SPDX-License-Identifier: GPL-2.0-or-later
// What a comparison needs of one listing, whatever it was read from (a JSON listing of
// any format version this program reads, a plain-text report, the listing made now):
// the firewall verdict, what was recognised and where, and in the modes that list
// processes one by one, the processes and their modules. Nothing here is keyed by
// process id: ids change between two listings of the same machine.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "report/ListOptions.h"
#include "snapshot/Authenticity.h"
#include "snapshot/FirewallVerdict.h"
#include "snapshot/ServiceEntry.h"

// A process as two listings can both name it: its name (the path where the system
// told it) and its command line where the listing read one.
struct ProcessKey {
    std::wstring name;
    std::optional<std::wstring> commandLine;

    bool operator==(const ProcessKey&) const = default;
};

struct ProcessKeyHash {
    std::size_t operator()(const ProcessKey& key) const noexcept
    {
        const std::size_t name = std::hash<std::wstring>()(key.name);
        const std::size_t command = key.commandLine ? std::hash<std::wstring>()(*key.commandLine) : 0x9e3779b9u;
        return name ^ (command + 0x9e3779b97f4a7c15ull + (name << 6) + (name >> 2));
    }
};

// Where a recognised product was seen.
enum class SourceType : std::uint8_t { Process, Service, Registered };

// One recognition: a product (the kind of the row or registration, and its label)
// seen on one process, service or registered product, with that thing's state.
struct Finding {
    std::string kind;    // "firewall", "antivirus", "antispyware", "company", "service"
    std::wstring label;  // the product label; a company row's alias or company
    SourceType type = SourceType::Process;
    std::wstring name;                        // the process's or service's name, the product's display name
    std::optional<std::wstring> commandLine;  // a process's, where read
    std::optional<AuthenticityState> authenticity;  // a process's executable, where checked
    std::optional<ServiceState> serviceState;       // a service's, where known (not Unknown)
    std::optional<bool> on;                         // a registered product's
    std::optional<bool> upToDate;                   // a registered antivirus' or antispyware's definitions
};

struct ListedProcess {
    ProcessKey key;
    std::vector<std::wstring> modules;  // the module paths the listing shows (modules mode)
};

// Where a listing came from, for the header of a comparison.
struct ListingOrigin {
    std::wstring file;         // as the user named it; empty for the listing made now
    std::string kind;          // "json", "text" or "live"
    int formatVersion = 0;     // the JSON's; 0 otherwise
    std::string time;          // RFC 3339, as recorded; empty when unknown
    std::wstring host;         // empty when unknown
};

struct ListingFacts {
    ListingOrigin origin;
    // The mode and the options it was listed with; a plain-text report's are guessed.
    ListOptions options;
    bool baseTables = false;
    std::optional<FirewallVerdict> firewall;  // none where the listing has no verdict
    // Which kinds of place the listing looked in: processes (every mode but "Services
    // only"), the service section (Simple, "Services only"), the registered products
    // (Simple).
    bool processesWalked = false;
    bool serviceSection = false;
    bool registeredProducts = false;
    std::vector<Finding> findings;
    // Modes 1 to 3: the processes shown, the listing's own process left out; the
    // modules where the mode lists them.
    bool processList = false;
    bool modulesListed = false;
    std::vector<ListedProcess> processes;
};
