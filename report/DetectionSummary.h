// SPDX-License-Identifier: GPL-2.0-or-later
// The short report of Simple mode: what the recognition counters found, one coloured
// line per finding, grouped by kind and within a kind in table row order.
#pragma once

#include <string_view>
#include <vector>

#include "recognition/RecognitionCounters.h"
#include "recognition/SignatureTables.h"
#include "report/ReportView.h"
#include "report/SummaryFinding.h"

// The line written when no process finding exists.
inline constexpr std::wstring_view kNoKnownProcessesLine = L"No known processes detected";

// The service findings: one Red line per service row that counted, fragment matches
// first, then vendor matches, then the appended rows.
std::vector<SummaryFinding> ServiceFindings(const RecognitionCounters& counters, const CSignatureTables& tables);

// The process findings: firewall (Red), antivirus and antispyware (Orange) and vendor
// (Black) lines, in that order.
std::vector<SummaryFinding> ProcessFindings(const RecognitionCounters& counters, const CSignatureTables& tables);

// Appends each finding's line in its colour.
void WriteFindings(ReportWriter& view, const std::vector<SummaryFinding>& findings);

// The service findings' lines; nothing when no service was recognised.
void WriteServiceSummary(ReportWriter& view, const RecognitionCounters& counters, const CSignatureTables& tables);

// The process findings' lines, or "No known processes detected" when there is none.
void WriteProcessSummary(ReportWriter& view, const RecognitionCounters& counters, const CSignatureTables& tables);
