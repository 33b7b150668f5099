// SPDX-License-Identifier: GPL-2.0-or-later
// One line of the Simple summary as data: what was found, by which row, how often.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "recognition/Matching.h"
#include "recognition/RecognitionTables.h"
#include "report/ReportColor.h"

struct SummaryFinding {
    SignatureTable table = SignatureTable::Firewall;  // the kind: the table of the row
    ServiceColumn column = ServiceColumn::Fragment;   // service rows: the column that matched
    std::size_t row = 0;                              // in the table in force
    std::wstring fragment;  // the row's fragment; the vendor label where a service matched by it
    std::wstring label;     // product label, company alias (may be empty) or vendor
    std::int32_t count = 0;
    std::wstring line;  // the summary line, without its line break
    ReportColor colour = ReportColor::Black;
};
