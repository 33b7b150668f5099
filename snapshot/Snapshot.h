// SPDX-License-Identifier: GPL-2.0-or-later
// Everything one listing collected from its source: the first of the listing's four
// steps (collect, recognise, filter, render). Each part is set when the listing asked
// for it, empty or not; an unset part was not asked for.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "snapshot/FirewallVerdict.h"
#include "snapshot/ProcessFacts.h"
#include "snapshot/RegisteredProduct.h"
#include "snapshot/ServiceEntry.h"
#include "snapshot/SystemFacts.h"

struct Snapshot {
    std::chrono::system_clock::time_point time;  // when the listing began
    SystemFacts system;
    std::string backEnd;           // the back end that walked the processes ("toolhelp", "psapi", "procfs")
    bool replayed = false;         // processes and services came from a saved report
    std::wstring user;             // the account that runs the program; empty when unknown
    std::uint32_t ownProcessId = 0;
    std::optional<FirewallVerdict> firewall;                           // none where the system has no firewall query
    std::optional<std::vector<RegisteredProduct>> registeredProducts;  // Simple mode
    std::optional<ServiceList> services;                               // modes that need services
    std::optional<std::vector<ProcessFacts>> processes;                // every mode that walks
    // Modules under this directory are the system's (Hide Windows); empty: none are.
    std::wstring systemDirectory;
    // What was wrong with the input a replay read, one line each; the listing went on.
    std::vector<std::wstring> inputWarnings;
};
