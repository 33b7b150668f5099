// SPDX-License-Identifier: GPL-2.0-or-later
// The report as kestrove-cli writes it to standard output.
#pragma once

#include <string>

#include "app/cli/CliOptions.h"

class ReportView;

// The bytes for the format: the mark-up forms exactly as "Copy all to clipboard"
// places them; plain and ansi one line per report line with "\n", empty lines kept,
// ansi in the lines' colours (black lines in the terminal's own colour).
std::string PrintReport(ReportView& view, OutputFormat format);
