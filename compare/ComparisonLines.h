// SPDX-License-Identifier: GPL-2.0-or-later
// A comparison as coloured report lines, for the terminal, the mark-up forms and the
// JSON's lines alike:
//   Before: FILE (MODE mode, TIME, HOST)          the two listings, Black
//   After: ...
//   Not compared, in one listing only: PARTS     Black, when the listings differ so
//   Changed: Firewall is off (was on)            the firewall
//   Gone: LABEL (KIND)                           a product, Red, with its places
//   -- process PATH
//   New: LABEL (KIND)                            Green
//   Changed: LABEL (KIND)                        Orange: a place came or went (Green,
//   -- gone service NAME                         Red) or changed its state (Green when
//   -- process PATH is tampered (was verified)   it became the good one, else Red)
//   Gone: process PATH                           modes 1 to 3, Red; New in Green; "Gone:
//   New: module PATH in process PATH             2 processes PATH" for two alike
//   No security-relevant change                  Black, when nothing changed
//   Unchanged: LABEL (KIND)                      Black, each product once, last
#pragma once

#include <string>
#include <vector>

#include "compare/Comparison.h"
#include "report/ReportView.h"

// The header's name of the listing made now.
inline constexpr wchar_t kListingNow[] = L"this machine now";

void WriteComparison(const Comparison& comparison, ReportWriter& writer);

// The same lines, each without its line end.
std::vector<std::pair<std::wstring, ReportColor>> ComparisonLines(const Comparison& comparison);
