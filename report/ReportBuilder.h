// SPDX-License-Identifier: GPL-2.0-or-later
// "List processes": a complete listing of a source's system, from nothing, written
// into a view.
#pragma once

#include <ostream>
#include <string_view>

#include "report/Listing.h"

class ActivityTable;
class ReportView;

// Makes the listing (MakeListing) and writes its report into the view (WriteReport).
// The listing is returned for the machine-readable writers; its countText is the
// "Number of processes" box ("38 of 52 shown", or "n.a.").
Listing ListProcesses(const ListOptions& options, std::wstring_view userName, SnapshotSource& source,
                      const CSignatureTables& tables, ActivityTable& activity, ReportView& view,
                      std::ostream& messages);
