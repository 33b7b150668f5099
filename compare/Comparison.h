// SPDX-License-Identifier: GPL-2.0-or-later
// What changed between two listings, as far as security goes: the firewall verdict,
// the products recognised and the processes, services and registered products they
// were seen on, with those things' states, and in the modes that list processes one
// by one, the processes and modules that came or went. Only what both listings looked
// at is compared: a listing that did not walk the services tells nothing about them.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "compare/ListingFacts.h"

enum class Change : std::uint8_t { Same, New, Gone, Changed };

template <class T>
struct BeforeAfter {
    T before{};
    T after{};
};

// One place a product was seen, in either listing or both.
struct SourceComparison {
    SourceType type = SourceType::Process;
    std::wstring name;
    std::optional<std::wstring> commandLine;
    Change change = Change::Same;  // Changed: seen in both, in another state
    // The states both listings know of it, where they differ.
    std::optional<BeforeAfter<AuthenticityState>> authenticity;
    std::optional<BeforeAfter<ServiceState>> serviceState;
    std::optional<BeforeAfter<bool>> on;
    std::optional<BeforeAfter<bool>> upToDate;
};

struct ProductComparison {
    std::string kind;
    std::wstring label;
    Change change = Change::Same;  // Changed: seen in both, a place or a state changed
    std::vector<SourceComparison> sources;
};

// Processes are a multiset: two with the same key count twice.
struct ProcessChange {
    ProcessKey key;
    Change change = Change::New;  // New or Gone
    std::size_t count = 1;
};

struct ModuleChange {
    ProcessKey process;
    std::wstring path;
    Change change = Change::New;  // New or Gone
};

// Which parts both listings have, and so were compared.
struct ComparedParts {
    bool firewall = false;
    bool registeredProducts = false;
    bool services = false;
    bool processes = false;     // the processes' findings
    bool processList = false;   // the processes one by one (modes 1 to 3)
    bool modules = false;
};

struct Comparison {
    ListingOrigin before;
    ListingOrigin after;
    std::int32_t beforeMode = 0;
    std::int32_t afterMode = 0;
    // The parts each listing has, and those both have, which were compared.
    ComparedParts beforeHas;
    ComparedParts afterHas;
    ComparedParts compared;
    // Set when both listings have a verdict.
    std::optional<BeforeAfter<FirewallVerdict>> firewall;
    // Every product of either listing, ordered by kind and label.
    std::vector<ProductComparison> products;
    // Gone ones in the order of the first listing, then new ones in the second's.
    std::vector<ProcessChange> processes;
    std::vector<ModuleChange> modules;

    bool FirewallChanged() const { return firewall && firewall->before.state != firewall->after.state; }
    // Anything security-relevant changed.
    bool Changed() const;
};

Comparison CompareListings(const ListingFacts& before, const ListingFacts& after);
