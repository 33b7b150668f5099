// SPDX-License-Identifier: GPL-2.0-or-later
// How the dialog runs a listing: the report builder over a snapshot source in the
// program, a recorder in tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "report/ListOptions.h"
#include "snapshot/SnapshotSource.h"

class ActivityTable;
class ReportView;

class IReportLister {
public:
    virtual ~IReportLister() = default;

    // The back ends the window offers, in the order of its buttons, and the one it
    // checks at the start.
    virtual std::vector<BackEnd> BackEnds() = 0;
    virtual std::int32_t DefaultBackEnd() = 0;

    // The account that runs the program; empty when unknown.
    virtual std::wstring UserName() = 0;

    // Writes the report for the options into the view; returns the text of the
    // "Number of processes" box. The activity table is the dialog's, kept between
    // listings.
    virtual std::wstring List(const ListOptions& options, std::wstring_view userName, ActivityTable& activity,
                              ReportView& view) = 0;
};
