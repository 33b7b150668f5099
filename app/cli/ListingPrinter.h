// SPDX-License-Identifier: GPL-2.0-or-later
// The machine-readable forms of a listing as kestrove-cli writes them.
#pragma once

#include <string>

#include "app/cli/CliOptions.h"
#include "report/Listing.h"
#include "report/MachineContext.h"

// JSON: the document and a line feed (one line per listing, so that repeated listings
// make JSON Lines). Prometheus: the metrics. Empty when the form could not be built or
// the format is not one of the two.
std::string PrintListing(const Listing& listing, const MachineContext& context, OutputFormat format);
