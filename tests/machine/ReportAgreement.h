// SPDX-License-Identifier: GPL-2.0-or-later
// Whether a JSON listing and the coloured report of the same walk say the same: the
// report's lines are rebuilt from the document alone (firewall line, Security Center
// lines, service lines, process blocks with their module and service lines, summary
// lines) and compared with the view line by line, text and colour; the summary's
// findings are checked against the processes and services the document lists.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <vector>

#include "tests/report/ViewLines.h"

// lines: the view's lines without the empty one after the final line break.
::testing::AssertionResult JsonAgreesWithReport(const nlohmann::json& document, const std::vector<ViewLine>& lines);

// The view's lines without that empty last one.
std::vector<ViewLine> ReportLinesOf(ReportView& view);
