// SPDX-License-Identifier: GPL-2.0-or-later
// How the dialog runs a listing: the report builder in the program, a recorder in
// tests.
#pragma once

#include <string>
#include <string_view>

#include "report/ListOptions.h"

class ActivityTable;
class ReportView;

class IReportLister {
public:
    virtual ~IReportLister() = default;

    // Writes the report for the options into the view; returns the text of the
    // "Number of processes" box. The activity table is the dialog's, kept between
    // listings.
    virtual std::wstring List(const ListOptions& options, std::wstring_view userName, ActivityTable& activity,
                              ReportView& view) = 0;
};
