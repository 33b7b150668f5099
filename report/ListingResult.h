// SPDX-License-Identifier: GPL-2.0-or-later
// What one listing found, as data: collected by ListProcesses during the same walk that
// writes the report, for the machine-readable writers (JSON, Prometheus). Texts are as
// the report shows them.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Types.h"
#include "recognition/Matching.h"
#include "recognition/RecognitionTables.h"
#include "recognition/SecurityCenterQuery.h"
#include "report/ListOptions.h"
#include "report/ReportColor.h"
#include "report/SummaryFinding.h"

// A row that recognised a process: by its name (a process table) or by a company
// (the vendor table), the process's own or, in modules mode, a module's.
struct ProcessRecognition {
    SignatureTable table = SignatureTable::Firewall;
    std::size_t row = 0;
    std::wstring fragment;
    std::wstring label;
    MatchKind match = MatchKind::Substring;
    std::wstring module;  // the module whose company matched; empty otherwise
};

struct ListedModule {
    std::wstring path;
    std::wstring company;
    std::wstring description;
};

// A service as a process's service line names it.
struct HostedService {
    std::wstring name;         // the display name
    std::wstring serviceName;  // the short name; empty where unknown (emulation)
};

struct ListedProcess {
    DWORD processId = 0;
    DWORD parentProcessId = 0;
    std::wstring name;                        // the process name as the report shows it
    std::optional<std::wstring> commandLine;  // when it was read
    std::wstring owner;                       // empty when not read or unknown
    std::wstring company;
    std::wstring description;
    std::optional<std::uint64_t> peakWorkingSet;  // bytes, where read
    std::optional<std::uint64_t> workingSet;
    bool own = false;  // the program's own process
    ReportColor colour = ReportColor::Black;
    std::vector<ProcessRecognition> recognised;  // in the order the rules fired
    std::vector<ListedModule> modules;           // modules mode: the module lines
    std::vector<HostedService> services;         // services mode: the service lines
};

struct ServiceRecognition {
    ServiceColumn column = ServiceColumn::Fragment;
    std::size_t row = 0;
    std::wstring fragment;  // the row's fragment; the vendor label when matched by it
    std::wstring label;
    MatchKind match = MatchKind::Substring;
};

// A service of the service section (Simple and "Services only").
struct ListedService {
    std::wstring name;
    std::wstring serviceName;
    DWORD processId = 0;
    std::optional<ServiceRecognition> recognised;
};

struct FirewallVerdict {
    int state = -1;          // 1 on, 0 off, -1 error
    HRESULT failure = S_OK;  // the failing call's code when state is -1
    std::wstring name;       // the firewall checked, as a sentence begins with it
};

struct SystemVersionInfo {
    DWORD platformId = 0;
    DWORD major = 0;
    DWORD minor = 0;
    DWORD build = 0;
};

struct ReportLine {
    std::wstring text;
    ReportColor colour = ReportColor::Black;
};

struct ListingResult {
    std::chrono::system_clock::time_point time;  // when the listing began
    ListOptions options;
    std::int32_t backEnd = 0;  // the one the engine took
    std::wstring user;
    bool emulation = false;
    std::optional<SystemVersionInfo> system;  // unset when the version could not be read
    std::optional<FirewallVerdict> firewall;  // unset where the system has no firewall query
    // Each is set in the modes that produce it, empty or not.
    std::optional<std::vector<RegisteredProduct>> registeredProducts;  // Simple
    std::optional<std::vector<ListedService>> services;                // Simple, "Services only"
    std::optional<std::vector<ListedProcess>> processes;               // every mode that walks
    std::vector<SummaryFinding> findings;                              // Simple
    std::vector<ReportLine> summaryLines;                              // Simple
    // Processes the walk yielded and those that passed the filters; unset when no
    // walk was made. countText is the "Number of processes" box.
    std::optional<int> shown;
    std::optional<int> total;
    std::wstring countText;
};
