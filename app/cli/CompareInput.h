// SPDX-License-Identifier: GPL-2.0-or-later
// The files --compare reads: a JSON listing, or a plain-text report of the processes
// modes, which is read as emulation reads processes.txt and so carries processes and
// their services only (and its firewall line, where it has one).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "compare/ListingFacts.h"
#include "recognition/SignatureTables.h"
#include "snapshot/Snapshot.h"

struct CompareInput {
    ListingOrigin origin;
    std::optional<ListingFacts> listing;  // a JSON listing, read whole
    std::optional<Snapshot> report;       // a plain-text report, to be recognised
};

// Reads the file. False with a message that says what is wrong (the caller names the
// file): it cannot be read, or it is a JSON listing this program does not read.
bool ReadCompareInput(const std::filesystem::path& path, std::wstring shownName, CompareInput& input,
                      std::string& error);

// The processes and services of a plain-text report as the program writes them. The
// first line, where it is the firewall's, gives the firewall verdict; the decorations
// the report adds to a process line (the id in front, the parent id, the recognition
// notes, "[not verified: ...]") are left out, so that the name is the process's. The
// first process named like this program becomes the snapshot's own process.
Snapshot ReadTextReport(std::string_view bytes);

// The options a plain-text report is taken to be listed with: "Processes + Services",
// the version texts shown.
ListOptions TextReportOptions();

// A comparison's facts of a plain-text report, recognised with the tables given.
ListingFacts FactsOfTextReport(Snapshot report, const CSignatureTables& tables, ListingOrigin origin);
