// SPDX-License-Identifier: GPL-2.0-or-later
// The listing as one JSON document (UTF-8, on one line), laid out as
// report/schema/kestrove-listing.schema.json fixes it.
#pragma once

#include <string>

#include "report/Listing.h"
#include "report/MachineContext.h"

// Raised whenever the document's layout changes in a way a reader could notice.
inline constexpr int kJsonFormatVersion = 3;

// The document, without a line break; empty only if it could not be built.
std::string WriteJsonReport(const Listing& listing, const MachineContext& context);
