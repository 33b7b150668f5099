// SPDX-License-Identifier: GPL-2.0-or-later
// "List processes": a complete listing of a source's system, from nothing, written
// into a view.
#pragma once

#include <ostream>
#include <string_view>

#include "report/Listing.h"

class ActivityTable;
class ReportWriter;

// Makes the listing (MakeListing) and writes its report into the view (WriteReport),
// the input warnings first.
// The view may be any writer of report text (the command line prints as it goes).
// The listing is returned for the machine-readable writers; its countText is the
// "Number of processes" box ("38 of 52 shown", or "n.a.").
Listing ListProcesses(const ListOptions& options, std::wstring_view userName, SnapshotSource& source,
                      const CSignatureTables& tables, ActivityTable& activity, ReportWriter& view,
                      std::ostream& messages);
