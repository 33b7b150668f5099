// SPDX-License-Identifier: GPL-2.0-or-later
// The listing as metrics in the Prometheus text exposition format, ready for
// node_exporter's textfile collector: gauges only, no timestamps (the collector
// refuses them), names prefixed "kestrove_", label values escaped.
#pragma once

#include <string>

#include "report/Listing.h"
#include "report/MachineContext.h"

std::string WritePrometheusReport(const Listing& listing, const MachineContext& context);

// A label value as the format writes it between double quotes: backslash, double
// quote and line feed escaped; the text as UTF-8.
std::string PrometheusLabelValue(std::wstring_view text);
