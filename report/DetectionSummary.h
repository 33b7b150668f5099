// SPDX-License-Identifier: GPL-2.0-or-later
// The short report of Simple mode: what the recognition counters found, one coloured
// line per finding, grouped by kind and within a kind in table row order (the rows of
// the tables in force).
#pragma once

#include "recognition/RecognitionCounters.h"
#include "report/ReportView.h"

// One Red line per service row that counted, fragment matches first, then vendor
// matches, then the appended rows. Writes nothing when no service was recognised.
void WriteServiceSummary(ReportView& view, const RecognitionCounters& counters);

// Firewall (Red), antivirus and antispyware (Orange) and vendor (Black) lines, or
// "No known processes detected" when there is none of them.
void WriteProcessSummary(ReportView& view, const RecognitionCounters& counters);
