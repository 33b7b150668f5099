// SPDX-License-Identifier: GPL-2.0-or-later
#include "report/PrometheusReport.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "recognition/SignatureTables.h"
#include "report/MachineNames.h"
#include "report/MachineText.h"

namespace {

using Labels = std::vector<std::pair<const char*, std::string>>;  // name, escaped value

// Backslash and line feed are always escaped; a double quote only when quotes is set, as in label
// values, while HELP text keeps it: C:\x becomes C:\\x.
std::string Escaped(std::string_view utf8, bool quotes)
{
    std::string out;
    out.reserve(utf8.size());
    for (const char c : utf8) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '"':
            out += quotes ? "\\\"" : "\"";
            break;
        default: out += c;
        }
    }
    return out;
}

// For the program's own names, which need no conversion from wide text.
std::string Label(const char* text) { return Escaped(text, true); }

// One metric family: HELP and TYPE, then its samples. A family without samples is
// left out whole.
class CFamily {
public:
    CFamily(const char* name, const char* help) : m_name(name), m_help(help) {}

    // Writes name{a="x",b="y"} value, or name value with no labels, as kestrove_processes_listed
    // 12. Label values must already be escaped; Labels holds them so.
    void Add(const Labels& labels, const std::string& value)
    {
        m_samples += m_name;
        if (!labels.empty()) {
            m_samples += '{';
            for (std::size_t i = 0; i < labels.size(); ++i) {
                if (i != 0) {
                    m_samples += ',';
                }
                m_samples.append(labels[i].first).append("=\"").append(labels[i].second).append("\"");
            }
            m_samples += '}';
        }
        m_samples.append(" ").append(value).append("\n");
    }
    void Add(const Labels& labels, long long value) { Add(labels, std::to_string(value)); }

    // A family with no samples writes neither HELP nor TYPE; every family is written as a gauge.
    void WriteTo(std::string& out) const
    {
        if (m_samples.empty()) {
            return;
        }
        out.append("# HELP ").append(m_name).append(" ").append(Escaped(m_help, false)).append("\n");
        out.append("# TYPE ").append(m_name).append(" gauge\n");
        out += m_samples;
    }

private:
    const char* m_name;
    const char* m_help;
    std::string m_samples;
};

// Eight zero-padded lower-case hex digits after 0x, as 5 gives "0x00000005"; ten characters and
// the end fit in the buffer.
std::string HexCode(std::uint32_t code)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08lx", static_cast<unsigned long>(code));
    return text;
}

// Products by kind, label and fragment, with how many processes (or services) each
// was found on, in the order of the summary: by table, then row. Two rows alike (the
// same fragment and label, as a signature file may repeat a built-in row, or the
// given antispyware rows 2 and 4) are one product: a process matched by both counts
// once, under the first of them.
class CProductCounts {
public:
    using Key = std::tuple<std::string, std::string, std::string, std::string>;
    using Rank = std::pair<int, std::size_t>;  // table, row

    struct Found {
        Key key;
        Rank rank;
    };

    // Counts once per call for every distinct key found.
    void CountOnce(const std::vector<Found>& found)
    {
        // A key found twice in one call (two alike rows matching one process) is counted once.
        std::set<Key> seen;
        for (const Found& product : found) {
            if (!seen.insert(product.key).second) {
                continue;
            }
            // A new key starts at count 0 with its rank; a known one keeps the lower rank, so rows
            // (0, 4) and then (0, 2) of one key leave (0, 2).
            auto [at, added] = m_counts.try_emplace(product.key, product.rank, 0);
            at->second.first = std::min(at->second.first, product.rank);
            ++at->second.second;
        }
    }

    // Sorted by rank, then key, so series come in the summary's order by table and row.
    std::vector<std::pair<Key, long long>> Counts() const
    {
        std::vector<std::tuple<Rank, Key, long long>> ranked;
        for (const auto& [key, entry] : m_counts) {
            ranked.emplace_back(entry.first, key, entry.second);
        }
        std::sort(ranked.begin(), ranked.end());
        std::vector<std::pair<Key, long long>> counts;
        for (auto& [rank, key, count] : ranked) {
            counts.emplace_back(std::move(key), count);
        }
        return counts;
    }

private:
    std::map<Key, std::pair<Rank, long long>> m_counts;
};

}  // namespace

std::string PrometheusLabelValue(std::wstring_view text)
{
    // Wide text is turned to UTF-8 and then escaped as a label value.
    return Escaped(MachineUtf8(text), true);
}

std::string WritePrometheusReport(const Listing& listing, const MachineContext& context)
{
    const Snapshot& snapshot = listing.snapshot;
    // The info family always has one sample valued 1; its labels carry the data. Emulation is true
    // or false as written, with no escaping needed.
    CFamily info("kestrove_info", "Kestrove's version and the options of the listing; always 1.");
    info.Add({{"version", Label(context.programVersion.c_str())},
              {"mode", Label(ModeName(listing.options.listMode))},
              {"backend", Label(snapshot.backEnd.c_str())},
              {"emulation", snapshot.replayed ? "true" : "false"}},
             1);
    CFamily time("kestrove_listing_timestamp_seconds", "When the listing began, in seconds since the Unix epoch.");
    time.Add({}, UnixSeconds(snapshot.time));

    CFamily enabled("kestrove_firewall_enabled",
                    "1 when the firewall checked filters incoming traffic, 0 when it does not; absent when its state "
                    "could not be read.");
    CFamily error("kestrove_firewall_error", "1 when the firewall state could not be read (code: the failing call's), "
                                             "else 0.");
    // With no firewall verdict both families stay empty and are left out whole.
    if (snapshot.firewall) {
        const FirewallVerdict& verdict = *snapshot.firewall;
        const std::string name = PrometheusLabelValue(verdict.name);
        // When the state was read, enabled is 1 or 0 and error is 0 with an empty code, so the
        // error series has the same labels either way; on error, enabled gets no sample.
        if (verdict.state != FirewallState::Error) {
            enabled.Add({{"firewall", name}}, verdict.state == FirewallState::On ? 1 : 0);
            error.Add({{"firewall", name}, {"code", ""}}, 0);
        } else {
            // Windows tells the failing call's code; elsewhere the system's error number.
            const std::string code = verdict.windowsCode      ? HexCode(*verdict.windowsCode)
                                     : verdict.errorNumber != 0 ? "errno " + std::to_string(verdict.errorNumber)
                                                                : std::string();
            // Code is the hex Windows code, else "errno 13" for error number 13, else empty.
            error.Add({{"firewall", name}, {"code", code}}, 1);
        }
    }

    CFamily registeredOn("kestrove_registered_product_enabled",
                         "1 when a product registered with Windows Security Center is on, else 0.");
    CFamily registeredCurrent("kestrove_registered_product_up_to_date",
                              "1 when a registered antivirus or antispyware product's definitions are up to date, "
                              "else 0.");
    // Registered products are reported only in the simple listing and when they were read.
    if (listing.options.simple && snapshot.registeredProducts) {
        for (const RegisteredProduct& product : *snapshot.registeredProducts) {
            const Labels labels = {{"kind", Label(ProductKindName(product.kind))},
                                   {"product", PrometheusLabelValue(product.displayName)}};
            registeredOn.Add(labels, product.on ? 1 : 0);
            // Firewall products have no definitions, so they get no up-to-date series.
            if (product.kind != ProductKind::Firewall) {
                registeredCurrent.Add(labels, product.upToDate ? 1 : 0);
            }
        }
    }

    CFamily processes("kestrove_recognised_processes",
                      "Listed processes recognised as a product (by name, or by company for kind company); the "
                      "program's own process is not counted.");
    CFamily listed("kestrove_processes_listed", "Processes that passed the listing's filters.");
    CFamily walked("kestrove_processes_walked", "Processes the walk found, those left out by a filter included.");
    if (snapshot.processes) {
        CProductCounts counts;
        // listing.processes and snapshot.processes are read with the same index i, so they must
        // stay in step; hidden processes and the program's own are skipped.
        for (std::size_t i = 0; i < listing.processes.size(); ++i) {
            const ProcessFinding& process = listing.processes[i];
            if (!process.shown || process.own) {
                continue;
            }
            // A process whose file was not checked (a replay, --base-tables) is "unchecked".
            const Authenticity* checked = listing.AuthenticityOf((*snapshot.processes)[i]);
            // Authenticity is part of the key, so one product on checked and on unchecked
            // processes makes two series.
            const std::string authenticity = checked != nullptr ? AuthenticityStateName(checked->state) : "unchecked";
            std::vector<CProductCounts::Found> found;
            for (const ProcessRecognition& match : process.recognised) {
                found.push_back({{KindName(match.table), PrometheusLabelValue(match.label),
                                  PrometheusLabelValue(match.fragment), authenticity},
                                 {static_cast<int>(match.table), match.row}});
            }
            counts.CountOnce(found);
        }
        for (const auto& [key, count] : counts.Counts()) {
            processes.Add({{"kind", std::get<0>(key)}, {"label", std::get<1>(key)}, {"fragment", std::get<2>(key)},
                           {"authenticity", std::get<3>(key)}},
                          count);
        }
    }
    // Listed and walked are written only when both counts are known.
    if (listing.shown && listing.total) {
        listed.Add({}, *listing.shown);
        walked.Add({}, *listing.total);
    }

    CFamily services("kestrove_recognised_services",
                     "Services and drivers recognised as a product's, by the name fragment or the vendor label "
                     "(column).");
    CFamily servicesListed("kestrove_services_listed", "Services and drivers the listing looked at.");
    CFamily serviceStates("kestrove_recognised_service_state",
                          "Recognised services and drivers by name, product, state and start type: how many are so "
                          "(normally 1); state unknown where it could not be known (a replayed report).");
    // Services are reported in the simple listing or in the services-only mode.
    if (snapshot.services && (listing.options.simple || listing.options.listMode == ListMode::ServicesOnly)) {
        // In the services' order; two of one name, product and state make one series.
        std::vector<Labels> order;
        std::map<std::vector<std::string>, long long> states;
        const ServiceList& list = *snapshot.services;
        // Bounded by both lists, so a shorter recognition list leaves the rest unread.
        for (std::size_t i = 0; i < list.size() && i < listing.services.size(); ++i) {
            // A service that matched no row has no series.
            if (!listing.services[i]) {
                continue;
            }
            const Labels labels = {{"name", PrometheusLabelValue(list[i].name)},
                                   {"label", PrometheusLabelValue(listing.services[i]->label)},
                                   {"state", ServiceStateName(list[i].state)},
                                   {"start_type", StartTypeName(list[i].startType)}};
            // The key is the label values in order; states counts repeats and order keeps the
            // first labels of each, so two services alike in all four give one series valued 2,
            // where the first stood.
            std::vector<std::string> key;
            for (const auto& [name, value] : labels) {
                key.push_back(value);
            }
            if (states[key]++ == 0) {
                order.push_back(labels);
            }
        }
        for (const Labels& labels : order) {
            std::vector<std::string> key;
            for (const auto& [name, value] : labels) {
                key.push_back(value);
            }
            serviceStates.Add(labels, states[key]);
        }

        CProductCounts counts;
        for (std::size_t i = 0; i < list.size() && i < listing.services.size(); ++i) {
            const std::optional<ServiceRecognition>& service = listing.services[i];
            // Only a service that IsListedService accepts is counted, though every recognised one
            // has a state series.
            if (service && IsListedService(list[i])) {
                const ServiceRecognition& match = *service;
                // The summary's order: fragment rows, then vendor rows, then appended rows
                // (whose numbers follow the given ones').
                const int column = match.column == ServiceColumn::Vendor ? 1 : 0;
                counts.CountOnce({{{ColumnName(match.column), PrometheusLabelValue(match.label),
                                    PrometheusLabelValue(match.fragment), std::string()},
                                   {match.row < CSignatureTables::GivenRows(SignatureTable::Service) ? column : 2,
                                    match.row}}});
            }
        }
        for (const auto& [key, count] : counts.Counts()) {
            services.Add({{"label", std::get<1>(key)}, {"fragment", std::get<2>(key)}, {"column", std::get<0>(key)}},
                         count);
        }
        // Counts every listed service in the list, recognised or not.
        servicesListed.Add({}, static_cast<long long>(std::count_if(list.begin(), list.end(), IsListedService)));
    }

    std::string out;
    // Families are written in this order, which is not the one they were built in; those without
    // samples write nothing.
    for (const CFamily* family : {&info, &time, &enabled, &error, &registeredOn, &registeredCurrent, &processes,
                                  &services, &serviceStates, &listed, &walked, &servicesListed}) {
        family->WriteTo(out);
    }
    return out;
}
