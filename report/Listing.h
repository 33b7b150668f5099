// SPDX-License-Identifier: GPL-2.0-or-later
// One listing as data, read by every output: the snapshot its source collected, what
// recognition made of each process and service, which processes the filters let
// through, the counters and the Simple summary. MakeListing runs the first three
// steps (collect, recognise, filter); the renderers (report lines, mark-up, JSON,
// Prometheus) read the result and never the system.
#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "recognition/Matching.h"
#include "recognition/RecognitionCounters.h"
#include "recognition/SignatureTables.h"
#include "report/ListOptions.h"
#include "report/MarkedText.h"
#include "report/ReportColor.h"
#include "report/SummaryFinding.h"
#include "snapshot/Authenticity.h"
#include "snapshot/Snapshot.h"

class ActivityTable;
class SnapshotSource;

// A row that recognised a process: by its name (a process table) or by a company (the
// vendor table), the process's own or, in modules mode, a module's.
struct ProcessRecognition {
    SignatureTable table = SignatureTable::Firewall;
    std::size_t row = 0;
    std::wstring fragment;
    std::wstring label;
    MatchKind match = MatchKind::Substring;
    std::wstring module;  // the module whose company matched; empty otherwise
};

// The row that recognised a service, in the column it matched.
struct ServiceRecognition {
    ServiceColumn column = ServiceColumn::Fragment;
    std::size_t row = 0;
    std::wstring fragment;  // the row's fragment; the vendor label when matched by it
    std::wstring label;
    MatchKind match = MatchKind::Substring;
};

// What recognition and the filters made of one process of the snapshot.
struct ProcessFinding {
    ReportColor colour = ReportColor::Black;
    bool own = false;      // the program's own process
    bool matched = false;  // some rule recognised it
    bool shown = false;    // passed Hide System, Hide User and Activity
    std::vector<ProcessRecognition> recognised;  // in the order the rules fired
    // The text Show Command shows (the command line, quoted, its path in long form);
    // set only when Show Command is on and a command line was read.
    std::wstring command;
};

struct Listing {
    Snapshot snapshot;
    ListOptions options;
    // One per process of the snapshot, in its order.
    std::vector<ProcessFinding> processes;
    // One per service of the snapshot in the modes with a service section (Simple,
    // "Services only"); empty in the others.
    std::vector<std::optional<ServiceRecognition>> services;
    RecognitionCounters counters;
    // Simple: the summary's findings, the services' and the processes' apart.
    std::vector<SummaryFinding> serviceFindings;
    std::vector<SummaryFinding> processFindings;
    // Processes the walk yielded and those that passed the filters; unset when no
    // walk was made. countText is the "Number of processes" box.
    std::optional<int> shown;
    std::optional<int> total;
    std::wstring countText;
    // What the check of each executable found, by the process's name, which is the
    // file's path where the system tells it (each file is checked once).
    std::unordered_map<std::wstring, Authenticity> authenticity;

    std::size_t ProcessCount() const { return snapshot.processes ? snapshot.processes->size() : 0; }

    // The check of a process's executable; null when it was not checked.
    const Authenticity* AuthenticityOf(const ProcessFacts& process) const;
};

// The first three steps of a listing, on the source's system:
//   collect    the snapshot, as far as the options ask (the firewall's messages go to
//              messages), with short paths in names expanded;
//   recognise  the rows that match each process and service, and the colours;
//   filter     Hide System, Hide User and Activity (which keeps its table between
//              listings), then the counters and the Simple summary.
// userName is the account Hide User hides (the window reads it once at its start).
Listing MakeListing(const ListOptions& options, std::wstring_view userName, SnapshotSource& source,
                    const CSignatureTables& tables, ActivityTable& activity, std::ostream& messages);

// The steps on their own, for a snapshot made elsewhere (a test's, a replay's).
Listing RecogniseSnapshot(Snapshot snapshot, const ListOptions& options, const CSignatureTables& tables);
void FilterListing(Listing& listing, const CSignatureTables& tables, ActivityTable& activity);

// Has the source check the executables of the shown processes the options name (the
// recognised ones, or all), each file once. A replayed report checks nothing.
void CheckExecutables(Listing& listing, SnapshotSource& source);

// The file to check for a process: its name, where that is a full path.
std::wstring_view ExecutableOf(const ProcessFacts& process);

// The label a process's findings go by: its first name row's product, else the
// company row's alias or company.
std::wstring_view ProductLabelOf(const ProcessFinding& finding);

// The Simple report's lines of trust, in its order: "Not verified: PATH (LABEL): REASON"
// for each shown, recognised process whose file is not verified, then "Not running:
// NAME (LABEL)" for each recognised service that is known not to run. None in the
// original listing (CheckFiles::None) and none for a replay, where nothing is known.
// The path, the name and the reason are marked as text from outside.
std::vector<std::pair<CMarkedText, ReportColor>> TrustLines(const Listing& listing);
