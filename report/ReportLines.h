// SPDX-License-Identifier: GPL-2.0-or-later
// The coloured report of a listing, as the view shows it: the firewall line, the
// registered products and the service section, the process blocks or the Simple
// summary. Every line ends in CR LF and has one colour; text from outside shows its
// control characters as "?", so a line is never split or coloured by what it names.
#pragma once

#include "report/Listing.h"

class ReportWriter;

// Clears the view and writes the listing's report into it, one append per block.
// inputWarnings: the snapshot's input warnings come first, a line each, for a window,
// which has no standard error to tell them on.
void WriteReport(const Listing& listing, ReportWriter& view, bool inputWarnings = false);
