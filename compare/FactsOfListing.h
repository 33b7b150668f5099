// SPDX-License-Identifier: GPL-2.0-or-later
// A comparison's facts of a listing made by this program (now, or from a replayed
// report): the same facts its JSON document would give when read back.
#pragma once

#include "compare/ListingFacts.h"
#include "report/Listing.h"

ListingFacts FactsOfListing(const Listing& listing, bool baseTables, ListingOrigin origin);
