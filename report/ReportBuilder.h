// SPDX-License-Identifier: GPL-2.0-or-later
// "List processes": builds a complete report from nothing into a view.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

#include "report/ListOptions.h"

class ActivityTable;
class ReportView;
struct ListingResult;

// Clears the view and writes the report for the options: the firewall line, the
// service section, the process blocks or the summary. Returns the text for the
// "Number of processes" box ("38 of 52 shown", or "n.a."). userName is the account
// that runs the program (for Hide User); the activity table is kept by the caller
// between listings. emulation says whether processes.txt is read and walked in place
// of the live processes; the process-wide flag (EmulationMode) must say the same,
// since the service scan reads it.
// The firewall query's messages go to messages. result, when given, receives what
// the listing found, collected as the report is written (ListingResult).
std::wstring ListProcesses(const ListOptions& options, std::wstring_view userName, ActivityTable& activity,
                           bool emulation, ReportView& view, std::ostream& messages,
                           ListingResult* result = nullptr);

// Appends text to out with a short (8.3) path at its start replaced by the path's
// long form, when the text holds a "~" and the system knows the long form. A path in
// double quotes stays quoted; what follows it is kept.
void ExpandShortPaths(std::wstring& out, std::wstring text);
