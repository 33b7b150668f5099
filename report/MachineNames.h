// SPDX-License-Identifier: GPL-2.0-or-later
// The words the machine-readable reports use for the listing's values, shared by the
// JSON and the Prometheus writers so that both name a thing alike.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "recognition/Matching.h"
#include "recognition/RecognitionTables.h"
#include "snapshot/Authenticity.h"
#include "snapshot/RegisteredProduct.h"
#include "snapshot/ServiceEntry.h"
#include "report/ReportColor.h"

// "simple", "processes", "services", "modules", "services-only" (the command line's
// words); "unknown" for any other value.
const char* ModeName(std::int32_t listMode);
// "black", "red", "green", "blue", "orange", "dark-yellow".
const char* ColourName(ReportColor colour);
// "firewall", "antivirus", "antispyware", "company", "service".
const char* KindName(SignatureTable table);
const char* ColumnName(ServiceColumn column);  // "fragment", "vendor"
const char* MatchKindName(MatchKind kind);     // "substring", "whole", "prefix"
const char* ProductKindName(ProductKind kind);
// "verified", "tampered", "unverified", "unknown".
const char* AuthenticityStateName(AuthenticityState state);
// "authenticode", "catalog", "package"; "none" where no check could be made.
const char* AuthenticitySourceName(AuthenticitySource source);
// "running", "stopped", "starting", "stopping", "paused", "failed", "unknown".
const char* ServiceStateName(ServiceState state);
// "automatic", "manual", "disabled", "boot", "system", "unknown".
const char* StartTypeName(StartType type);

// "2024-05-01T12:34:56.789Z": RFC 3339, UTC, to the millisecond.
std::string Rfc3339Utc(std::chrono::system_clock::time_point time);

// Seconds since the Unix epoch, to the millisecond, as "1714566896.789".
std::string UnixSeconds(std::chrono::system_clock::time_point time);
