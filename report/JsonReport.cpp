// SPDX-License-Identifier: GPL-2.0-or-later
#include "report/JsonReport.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "report/MachineNames.h"
#include "report/MachineText.h"

namespace {

// Members in the order written, so that a person reading the document finds the
// header first and the processes last.
using Json = nlohmann::ordered_json;

Json Text(std::wstring_view text) { return MachineUtf8(text); }

// A text that may be unknown: null when empty.
Json TextOrNull(std::wstring_view text) { return text.empty() ? Json(nullptr) : Text(text); }

template <class T>
Json ValueOrNull(const std::optional<T>& value)
{
    return value ? Json(*value) : Json(nullptr);
}

std::string HexCode(HRESULT code)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08lx", static_cast<unsigned long>(static_cast<DWORD>(code)));
    return text;
}

Json Options(const ListingResult& result, const MachineContext& context)
{
    const ListOptions& options = result.options;
    Json files = Json::array();
    for (const std::wstring& file : context.signatureFiles) {
        files.push_back(Text(file));
    }
    return Json{
        {"mode", ModeName(options.listMode)},
        {"showPid", options.showPid != 0},
        {"showParentPid", options.showParentPid != 0},
        {"versionInfo", options.versionInfo != 0},
        {"showCommand", options.showCommand != 0},
        {"activity", options.activity != 0},
        {"hideSystem", options.hideSystem != 0},
        {"hideUser", options.hideUser != 0},
        {"hideWindows", options.hideWindows != 0},
        {"hideOwn", options.hideOwn != 0},
        {"baseTables", context.baseTables},
        {"signatureFiles", std::move(files)},
    };
}

Json Firewall(const std::optional<FirewallVerdict>& verdict)
{
    if (!verdict) {
        return nullptr;
    }
    Json firewall{{"firewall", Text(verdict->name)}};
    if (verdict->state < 0) {
        firewall["state"] = "error";
        firewall["code"] = HexCode(verdict->failure);
    } else {
        firewall["state"] = verdict->state == 0 ? "off" : "on";
    }
    return firewall;
}

Json RegisteredProducts(const std::vector<RegisteredProduct>& products)
{
    Json list = Json::array();
    for (const RegisteredProduct& product : products) {
        Json entry{{"kind", ProductKindName(product.kind)}, {"name", Text(product.displayName)},
                   {"on", product.state.on}};
        // A firewall has no definitions to be up to date.
        entry["upToDate"] =
            product.kind == sys::SecurityProductKind::Firewall ? Json(nullptr) : Json(product.state.upToDate);
        list.push_back(std::move(entry));
    }
    return list;
}

Json Services(const std::vector<ListedService>& services)
{
    Json list = Json::array();
    for (const ListedService& service : services) {
        Json recognised = nullptr;
        if (service.recognised) {
            const ServiceRecognition& match = *service.recognised;
            recognised = Json{{"column", ColumnName(match.column)}, {"row", match.row},
                              {"fragment", Text(match.fragment)}, {"label", Text(match.label)},
                              {"match", MatchKindName(match.match)}};
        }
        list.push_back(Json{{"name", Text(service.name)},
                            {"serviceName", TextOrNull(service.serviceName)},
                            {"processId", service.processId},
                            {"recognised", std::move(recognised)},
                            {"colour", service.recognised ? "red" : "black"}});
    }
    return list;
}

Json Process(const ListedProcess& process, const ListOptions& options)
{
    Json recognised = Json::array();
    for (const ProcessRecognition& match : process.recognised) {
        Json entry{{"kind", KindName(match.table)}, {"row", match.row}, {"fragment", Text(match.fragment)},
                   {"label", Text(match.label)}, {"match", MatchKindName(match.match)}};
        if (!match.module.empty()) {
            entry["module"] = Text(match.module);
        }
        recognised.push_back(std::move(entry));
    }
    Json entry{
        {"id", process.processId},
        {"parentId", process.parentProcessId},
        {"name", Text(process.name)},
        {"commandLine", process.commandLine ? Text(*process.commandLine) : Json(nullptr)},
        {"owner", TextOrNull(process.owner)},
        {"company", Text(process.company)},
        {"description", Text(process.description)},
        {"workingSetPeak", ValueOrNull(process.peakWorkingSet)},
        {"workingSet", ValueOrNull(process.workingSet)},
        {"own", process.own},
        {"colour", ColourName(process.colour)},
        {"recognised", std::move(recognised)},
    };
    if (options.modulesMode) {
        Json modules = Json::array();
        for (const ListedModule& module : process.modules) {
            modules.push_back(Json{{"path", Text(module.path)}, {"company", Text(module.company)},
                                   {"description", Text(module.description)}});
        }
        entry["modules"] = std::move(modules);
    }
    if (options.servicesMode) {
        Json services = Json::array();
        for (const HostedService& service : process.services) {
            services.push_back(Json{{"name", Text(service.name)}, {"serviceName", TextOrNull(service.serviceName)}});
        }
        entry["services"] = std::move(services);
    }
    return entry;
}

Json Summary(const ListingResult& result)
{
    Json findings = Json::array();
    for (const SummaryFinding& finding : result.findings) {
        Json entry{{"kind", KindName(finding.table)}};
        if (finding.table == SignatureTable::Service) {
            entry["column"] = ColumnName(finding.column);
        }
        entry["row"] = finding.row;
        entry["fragment"] = Text(finding.fragment);
        entry["label"] = Text(finding.label);
        entry["count"] = finding.count;
        entry["line"] = Text(finding.line);
        entry["colour"] = ColourName(finding.colour);
        findings.push_back(std::move(entry));
    }
    Json lines = Json::array();
    for (const ReportLine& line : result.summaryLines) {
        lines.push_back(Json{{"text", Text(line.text)}, {"colour", ColourName(line.colour)}});
    }
    return Json{{"findings", std::move(findings)}, {"lines", std::move(lines)}};
}

Json Document(const ListingResult& result, const MachineContext& context)
{
    Json system = nullptr;
    if (result.system) {
        system = Json{{"platformId", result.system->platformId},
                      {"major", result.system->major},
                      {"minor", result.system->minor},
                      {"build", result.system->build}};
    }
    Json document{
        {"format", Json{{"name", "kestrove-listing"}, {"version", kJsonFormatVersion}}},
        {"program", Json{{"name", "Kestrove"}, {"version", context.programVersion}}},
        {"host", Text(context.host)},
        {"time", Rfc3339Utc(result.time)},
        {"user", Text(result.user)},
        {"emulation", result.emulation},
        {"system", std::move(system)},
        {"backEnd", BackEndName(result.backEnd)},
        {"options", Options(result, context)},
        {"firewall", Firewall(result.firewall)},
    };
    if (result.registeredProducts) {
        document["registeredProducts"] = RegisteredProducts(*result.registeredProducts);
    }
    if (result.services) {
        document["services"] = Services(*result.services);
    }
    if (result.processes) {
        Json processes = Json::array();
        for (const ListedProcess& process : *result.processes) {
            processes.push_back(Process(process, result.options));
        }
        document["processes"] = std::move(processes);
    }
    if (result.options.simple) {
        document["summary"] = Summary(result);
    }
    document["count"] = Json{{"shown", ValueOrNull(result.shown)},
                             {"total", ValueOrNull(result.total)},
                             {"text", Text(result.countText)}};
    return document;
}

}  // namespace

std::string WriteJsonReport(const ListingResult& result, const MachineContext& context)
{
    // The library reports misuse by exceptions; none may leave the report layer.
    try {
        return Document(result, context).dump(-1, ' ', false, Json::error_handler_t::replace);
    } catch (const std::exception&) {
        return {};
    }
}
