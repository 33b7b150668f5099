// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/cli/ListingPrinter.h"

#include "report/JsonReport.h"
#include "report/PrometheusReport.h"

// Only JSON and Prometheus give text here; every other format returns empty. The line feed is
// added only to a non-empty document, so a failed build stays empty.
std::string PrintListing(const Listing& listing, const MachineContext& context, OutputFormat format)
{
    switch (format) {
    case OutputFormat::Json: {
        std::string document = WriteJsonReport(listing, context);
        if (!document.empty()) {
            document += '\n';
        }
        return document;
    }
    case OutputFormat::Prometheus:
        return WritePrometheusReport(listing, context);
    default:
        return {};
    }
}
