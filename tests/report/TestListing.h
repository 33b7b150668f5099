// SPDX-License-Identifier: GPL-2.0-or-later
// The listing the programs make, for tests: the Windows source over the system in
// force (the test's fake system), replaying processes.txt and services.txt of the
// current directory when emulation is on, with the built-in tables unless a test
// gives its own.
#pragma once

#include <filesystem>
#include <ostream>
#include <string_view>

#include "recognition/SignatureTables.h"
#include "report/ActivityTable.h"
#include "report/ReportBuilder.h"
#include "sources/emulation/ReplaySource.h"
#include "sources/windows/WindowsSource.h"

inline const CSignatureTables& BuiltInTables()
{
    static const CSignatureTables tables = CSignatureTables::BuiltIn();
    return tables;
}

inline Listing TestListing(const ListOptions& options, std::wstring_view userName, ActivityTable& activity,
                           bool emulation, ReportView& view, std::ostream& messages,
                           const CSignatureTables& tables = BuiltInTables())
{
    CWindowsSource windows;
    if (emulation) {
        CReplaySource replay(windows, std::filesystem::current_path());
        return ListProcesses(options, userName, replay, tables, activity, view, messages);
    }
    return ListProcesses(options, userName, windows, tables, activity, view, messages);
}
