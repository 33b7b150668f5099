// SPDX-License-Identifier: GPL-2.0-or-later
#include "compare/ComparisonJson.h"

#include <nlohmann/json.hpp>

#include "compare/ComparisonLines.h"
#include "report/MachineNames.h"
#include "report/MachineText.h"

namespace {

using Json = nlohmann::ordered_json;

// Every wide text reaches the document as UTF-8 through MachineUtf8.
Json Text(std::wstring_view text) { return MachineUtf8(text); }

// An absent text is written as JSON null, not left out.
Json TextOrNull(const std::optional<std::wstring>& text) { return text ? Text(*text) : Json(nullptr); }

// A value outside the four cases falls back to "same".
const char* ChangeName(Change change)
{
    switch (change) {
    case Change::Same: return "same";
    case Change::New: return "new";
    case Change::Gone: return "gone";
    case Change::Changed: return "changed";
    }
    return "same";
}

const char* SourceTypeName(SourceType type)
{
    switch (type) {
    case SourceType::Process: return "process";
    case SourceType::Service: return "service";
    case SourceType::Registered: return "registered";
    }
    return "process";
}

const char* FirewallStateName(FirewallState state)
{
    switch (state) {
    case FirewallState::On: return "on";
    case FirewallState::Off: return "off";
    case FirewallState::Error: return "error";
    }
    return "error";
}

// Each member is always present: a live listing has no file, a version of 0 or less and an empty
// time or host give null, and a text listing has no mode.
Json Origin(const ListingOrigin& origin, std::int32_t mode)
{
    return Json{
        {"file", origin.kind == "live" ? Json(nullptr) : Text(origin.file)},
        {"kind", origin.kind},
        {"formatVersion", origin.formatVersion > 0 ? Json(origin.formatVersion) : Json(nullptr)},
        {"mode", origin.kind == "text" ? Json(nullptr) : Json(ModeName(mode))},
        {"time", origin.time.empty() ? Json(nullptr) : Json(origin.time)},
        {"host", origin.host.empty() ? Json(nullptr) : Text(origin.host)},
    };
}

// The six flags keep the names of ComparedParts' fields.
Json Parts(const ComparedParts& parts)
{
    return Json{{"firewall", parts.firewall},       {"registeredProducts", parts.registeredProducts},
                {"services", parts.services},       {"processes", parts.processes},
                {"processList", parts.processList}, {"modules", parts.modules}};
}

Json Verdict(const FirewallVerdict& verdict)
{
    return Json{{"firewall", Text(verdict.name)}, {"state", FirewallStateName(verdict.state)}};
}

// Unlike the texts above, an unchanged state leaves the member out entirely rather than writing
// null; name turns each side into its JSON value.
template <class T, class Name>
void AddPair(Json& entry, const char* member, const std::optional<BeforeAfter<T>>& pair, Name name)
{
    if (pair) {
        entry[member] = Json{{"before", name(pair->before)}, {"after", name(pair->after)}};
    }
}

Json Source(const SourceComparison& source)
{
    Json entry{{"type", SourceTypeName(source.type)}, {"name", Text(source.name)}};
    // Only process places carry a command line, null when there is none; services and registered
    // products have no such member.
    if (source.type == SourceType::Process) {
        entry["commandLine"] = TextOrNull(source.commandLine);
    }
    entry["change"] = ChangeName(source.change);
    AddPair(entry, "authenticity", source.authenticity, AuthenticityStateName);
    AddPair(entry, "state", source.serviceState, ServiceStateName);
    AddPair(entry, "on", source.on, [](bool value) { return value; });
    AddPair(entry, "upToDate", source.upToDate, [](bool value) { return value; });
    return entry;
}

Json Key(const ProcessKey& key)
{
    return Json{{"name", Text(key.name)}, {"commandLine", TextOrNull(key.commandLine)}};
}

// ordered_json keeps members in the order inserted, so the document reads format, program, before,
// after, changed, compared, firewall, then the lists.
Json Document(const Comparison& comparison, const std::string& programVersion)
{
    Json document{
        {"format", Json{{"name", "kestrove-comparison"}, {"version", kComparisonFormatVersion}}},
        {"program", Json{{"name", "Kestrove"}, {"version", programVersion}}},
        {"before", Origin(comparison.before, comparison.beforeMode)},
        {"after", Origin(comparison.after, comparison.afterMode)},
        {"changed", comparison.Changed()},
        {"compared", Parts(comparison.compared)},
    };
    if (comparison.firewall) {
        document["firewall"] = Json{{"before", Verdict(comparison.firewall->before)},
                                    {"after", Verdict(comparison.firewall->after)},
                                    {"changed", comparison.FirewallChanged()}};
    } else {
        // firewall is null when either listing lacks a verdict.
        document["firewall"] = nullptr;
    }
    Json products = Json::array();
    for (const ProductComparison& product : comparison.products) {
        Json sources = Json::array();
        for (const SourceComparison& source : product.sources) {
            sources.push_back(Source(source));
        }
        products.push_back(Json{{"kind", product.kind},
                                {"label", Text(product.label)},
                                {"change", ChangeName(product.change)},
                                {"sources", std::move(sources)}});
    }
    document["products"] = std::move(products);
    Json processes = Json::array();
    // Each process change is its key plus change and count, e.g. a key gone twice has count 2.
    for (const ProcessChange& process : comparison.processes) {
        Json entry = Key(process.key);
        entry["change"] = ChangeName(process.change);
        entry["count"] = process.count;
        processes.push_back(std::move(entry));
    }
    document["processes"] = std::move(processes);
    Json modules = Json::array();
    for (const ModuleChange& module : comparison.modules) {
        modules.push_back(Json{{"process", Key(module.process)},
                               {"path", Text(module.path)},
                               {"change", ChangeName(module.change)}});
    }
    document["modules"] = std::move(modules);
    Json lines = Json::array();
    // lines carries the comparison's text as ComparisonLines builds it, each line with its
    // colour's name.
    for (const auto& [text, colour] : ComparisonLines(comparison)) {
        lines.push_back(Json{{"text", Text(text)}, {"colour", ColourName(colour)}});
    }
    document["lines"] = std::move(lines);
    return document;
}

}  // namespace

std::string WriteComparisonJson(const Comparison& comparison, const std::string& programVersion)
{
    // The library reports misuse by exceptions; none may leave this layer.
    try {
        // dump(-1) writes one line with no indentation; false keeps non-ASCII as UTF-8 rather than
        // escapes, and replace puts U+FFFD where bytes are not valid UTF-8 instead of throwing.
        return Document(comparison, programVersion).dump(-1, ' ', false, Json::error_handler_t::replace);
    } catch (const std::exception&) {
        // Any exception from building or writing yields an empty string, so an empty result means
        // no document was made.
        return {};
    }
}
