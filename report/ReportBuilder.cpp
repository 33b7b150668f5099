// SPDX-License-Identifier: GPL-2.0-or-later
#include "report/ReportBuilder.h"

#include "report/ReportLines.h"

Listing ListProcesses(const ListOptions& options, std::wstring_view userName, SnapshotSource& source,
                      const CSignatureTables& tables, ActivityTable& activity, ReportWriter& view,
                      std::ostream& messages)
{
    // The listing is made whole before anything is written. WriteReport then gets true, so the
    // snapshot's input warnings open the view.
    Listing listing = MakeListing(options, userName, source, tables, activity, messages);
    WriteReport(listing, view, true);
    return listing;
}
