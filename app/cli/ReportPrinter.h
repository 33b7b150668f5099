// SPDX-License-Identifier: GPL-2.0-or-later
// The report as kestrove-cli writes it to standard output.
#pragma once

#include <string>

#include "app/cli/CliOptions.h"

class ReportView;

// The mark-up forms are bytes, exactly as "Copy all to clipboard" places them; plain
// and ansi are text, which the standard streams write as the system shows it best.
struct PrintedReport {
    bool isText = false;
    std::string bytes;
    std::wstring text;
};

// Plain and ansi: one line per report line with "\n", empty lines kept, ansi in the
// lines' colours (black lines in the terminal's own colour).
PrintedReport PrintReport(ReportView& view, OutputFormat format);
