// SPDX-License-Identifier: GPL-2.0-or-later
// A listing of this machine as the programs make it on Linux: the Linux source with
// the built-in tables.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "recognition/SignatureTables.h"
#include "report/ActivityTable.h"
#include "report/ReportBuilder.h"
#include "sources/linux/LinuxSource.h"

inline Listing LiveListing(const ListOptions& options, std::wstring_view userName, ActivityTable& activity,
                           ReportWriter& view, std::ostream& messages, sys::LinuxSourcePlaces places = {})
{
    static const CSignatureTables tables = CSignatureTables::BuiltIn();
    sys::CLinuxSource source(std::move(places));
    return ListProcesses(options, userName, source, tables, activity, view, messages);
}

// The account that runs this program, as the Linux source names it.
inline std::wstring LiveUserName()
{
    sys::CLinuxSource source;
    return source.UserName();
}
