// SPDX-License-Identifier: GPL-2.0-or-later
// Reads a JSON listing (kestrove-cli --format json) back into the facts a comparison
// needs. Every format version this program has written is read: 1 and 2 lack the
// services' states and the processes' authenticity, which are then not known.
#pragma once

#include <string>
#include <string_view>

#include "compare/ListingFacts.h"

// The format versions this program reads.
inline constexpr int kOldestListingVersion = 1;
inline constexpr int kNewestListingVersion = 3;

// Reads one document. A text that is not JSON, not a listing, of a format version this
// program does not read, or with a member missing or of the wrong kind, gives false
// and a short message that says what is wrong and where ("processes[3].name: not a
// text"). facts.origin is left to the caller.
bool ReadListingJson(std::string_view bytes, ListingFacts& facts, std::string& error);

// Whether bytes look like JSON rather than a plain-text report: the first character
// that is not white space opens an object.
bool LooksLikeJson(std::string_view bytes);
