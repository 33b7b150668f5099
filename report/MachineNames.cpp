// SPDX-License-Identifier: GPL-2.0-or-later
#include "report/MachineNames.h"

#include <cstdio>

#include "report/ListOptions.h"

// Takes a plain integer, so any value that no case names falls through to "unknown".
const char* ModeName(std::int32_t listMode)
{
    switch (listMode) {
    case ListMode::Simple: return "simple";
    case ListMode::ProcessesOnly: return "processes";
    case ListMode::ProcessesServices: return "services";
    case ListMode::ProcessesModules: return "modules";
    case ListMode::ServicesOnly: return "services-only";
    }
    return "unknown";
}

const char* ColourName(ReportColor colour)
{
    // Each switch here names the enumerators it expects. The return after it is reached only by a
    // value outside them, and gives a fixed fallback word.
    switch (colour) {
    case ReportColor::Black: return "black";
    case ReportColor::Red: return "red";
    case ReportColor::Green: return "green";
    case ReportColor::Blue: return "blue";
    case ReportColor::Orange: return "orange";
    case ReportColor::DarkYellow: return "dark-yellow";
    }
    return "black";
}

const char* KindName(SignatureTable table)
{
    switch (table) {
    case SignatureTable::Firewall: return "firewall";
    case SignatureTable::Antivirus: return "antivirus";
    case SignatureTable::Antispyware: return "antispyware";
    case SignatureTable::Company: return "company";
    case SignatureTable::Service: return "service";
    }
    // The fallback is the same table that ProcessRecognition starts with by default.
    return "firewall";
}

const char* ColumnName(ServiceColumn column)
{
    // Any value other than Vendor, the default Fragment included, reads as "fragment".
    return column == ServiceColumn::Vendor ? "vendor" : "fragment";
}

const char* MatchKindName(MatchKind kind)
{
    switch (kind) {
    case MatchKind::Substring: return "substring";
    case MatchKind::WholeName: return "whole";
    case MatchKind::Prefix: return "prefix";
    }
    // Falls back to the kind that ProcessRecognition and ServiceRecognition default to.
    return "substring";
}

const char* ProductKindName(ProductKind kind)
{
    switch (kind) {
    case ProductKind::Antivirus: return "antivirus";
    case ProductKind::Antispyware: return "antispyware";
    case ProductKind::Firewall: return "firewall";
    }
    return "antivirus";
}

const char* AuthenticityStateName(AuthenticityState state)
{
    switch (state) {
    case AuthenticityState::Verified: return "verified";
    case AuthenticityState::Tampered: return "tampered";
    case AuthenticityState::Unverified: return "unverified";
    case AuthenticityState::Unknown: return "unknown";
    }
    return "unknown";
}

const char* AuthenticitySourceName(AuthenticitySource source)
{
    switch (source) {
    case AuthenticitySource::None: return "none";
    case AuthenticitySource::Authenticode: return "authenticode";
    case AuthenticitySource::Catalog: return "catalog";
    case AuthenticitySource::Package: return "package";
    }
    return "none";
}

const char* ServiceStateName(ServiceState state)
{
    switch (state) {
    case ServiceState::Running: return "running";
    case ServiceState::Stopped: return "stopped";
    case ServiceState::Starting: return "starting";
    case ServiceState::Stopping: return "stopping";
    case ServiceState::Paused: return "paused";
    case ServiceState::Failed: return "failed";
    case ServiceState::Unknown: return "unknown";
    }
    return "unknown";
}

const char* StartTypeName(StartType type)
{
    switch (type) {
    case StartType::Automatic: return "automatic";
    case StartType::Manual: return "manual";
    case StartType::Disabled: return "disabled";
    case StartType::Boot: return "boot";
    case StartType::System: return "system";
    case StartType::Unknown: return "unknown";
    }
    return "unknown";
}

std::string Rfc3339Utc(std::chrono::system_clock::time_point time)
{
    using namespace std::chrono;
    // Floors to whole milliseconds first, so the date, the clock and the fraction all come from
    // the same truncated instant.
    const auto milliseconds = floor<std::chrono::milliseconds>(time);
    // Flooring to days, rather than truncating, keeps the remainder non-negative for an instant
    // before the epoch. So hh_mm_ss gets a time of day under 24 hours, and the date is the earlier
    // day.
    const auto day = floor<days>(milliseconds);
    const year_month_day date(day);
    const hh_mm_ss clock(milliseconds - day);
    char text[40];
    // %04d pads a year below 1000 to four digits, and %03d prints the subseconds, which are
    // milliseconds here, as three digits.
    const int length = std::snprintf(text, sizeof(text), "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ",
                                     static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                                     static_cast<unsigned>(date.day()), static_cast<int>(clock.hours().count()),
                                     static_cast<int>(clock.minutes().count()),
                                     static_cast<int>(clock.seconds().count()),
                                     static_cast<int>(clock.subseconds().count()));
    // A negative snprintf result, an encoding error, yields an empty string rather than a negative
    // length.
    return std::string(text, length > 0 ? static_cast<std::size_t>(length) : 0);
}

std::string UnixSeconds(std::chrono::system_clock::time_point time)
{
    const auto milliseconds =
        std::chrono::floor<std::chrono::milliseconds>(time).time_since_epoch().count();
    // Floor division, so that a time before the epoch still reads right.
    long long seconds = milliseconds / 1000;
    // C++ division truncates toward zero. For -1500 ms this gives seconds -1 and rest -500, which
    // the step below turns into -2 and 500. The text then reads "-2.500", that is -1.5 seconds.
    long long rest = milliseconds % 1000;
    if (rest < 0) {
        rest += 1000;
        --seconds;
    }
    char text[40];
    // %03lld keeps leading zeros in the fraction: 5 ms after a whole second reads ".005", not
    // ".5".
    const int length = std::snprintf(text, sizeof(text), "%lld.%03lld", seconds, rest);
    // Same guard as in Rfc3339Utc: a failed format gives an empty string.
    return std::string(text, length > 0 ? static_cast<std::size_t>(length) : 0);
}
