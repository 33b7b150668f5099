// SPDX-License-Identifier: GPL-2.0-or-later
// A comparison as one JSON document (UTF-8, on one line), laid out as
// report/schema/kestrove-comparison.schema.json fixes it.
#pragma once

#include <string>

#include "compare/Comparison.h"

// Raised whenever the document's layout changes in a way a reader could notice.
inline constexpr int kComparisonFormatVersion = 1;

// The document, without a line break; empty only if it could not be built.
std::string WriteComparisonJson(const Comparison& comparison, const std::string& programVersion);
