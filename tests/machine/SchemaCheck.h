// SPDX-License-Identifier: GPL-2.0-or-later
// Checks JSON listings against the repository's listing schema with python3-jsonschema
// (check_listing_schema.py), the way any reader of the documents would.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

// Success when every document (one JSON text each, without line breaks) is valid;
// otherwise the checker's messages.
::testing::AssertionResult MatchesListingSchema(const std::vector<std::string>& documents);

// The indexes of the documents the schema refuses, all checked in one run; output
// receives the checker's messages.
std::set<std::size_t> RefusedBySchema(const std::vector<std::string>& documents, std::string& output);
