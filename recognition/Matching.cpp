#include "recognition/Matching.h"

#include <algorithm>
#include <span>

#include "platform/AsciiCase.h"

namespace {

// True when the fragment, lower-cased, occurs in the already lower-cased subject.
// The fragment is folded as it is compared, so a scan allocates nothing.
bool ContainsIgnoringCase(std::wstring_view lowerSubject, std::wstring_view fragment)
{
    const auto found = std::search(lowerSubject.begin(), lowerSubject.end(), fragment.begin(), fragment.end(),
                                   [](wchar_t s, wchar_t f) { return s == sys::AsciiLower(f); });
    return fragment.empty() || found != lowerSubject.end();
}

void MatchTable(std::wstring_view lowerName, ProcessTable table, std::span<const ProcessTableRow> rows,
                std::span<std::int32_t> counts, bool ownProcess, std::vector<ProcessMatch>& matches)
{
    for (std::size_t row = 0; row < rows.size(); ++row) {
        if (ContainsIgnoringCase(lowerName, rows[row].fragment)) {
            matches.push_back({table, row});
            if (!ownProcess) {
                ++counts[row];
            }
        }
    }
}

}  // namespace

std::wstring_view ProcessMatchLabel(const ProcessMatch& match)
{
    switch (match.table) {
    case ProcessTable::Firewall:
        return FirewallProcessTable.at(match.row).label;
    case ProcessTable::Antivirus:
        return AntivirusProcessTable.at(match.row).label;
    case ProcessTable::Antispyware:
        return AntispywareProcessTable.at(match.row).label;
    }
    return {};
}

std::vector<ProcessMatch> MatchProcessName(std::wstring_view name, bool ownProcess,
                                           RecognitionCounters& counters)
{
    const std::wstring lowerName = sys::AsciiLower(name);
    std::vector<ProcessMatch> matches;
    MatchTable(lowerName, ProcessTable::Firewall, FirewallProcessTable, counters.firewall, ownProcess, matches);
    MatchTable(lowerName, ProcessTable::Antivirus, AntivirusProcessTable, counters.antivirus, ownProcess,
               matches);
    MatchTable(lowerName, ProcessTable::Antispyware, AntispywareProcessTable, counters.antispyware,
               ownProcess, matches);
    return matches;
}

bool MatchCompany(std::wstring_view company, RecognitionCounters& counters)
{
    const std::wstring lowerCompany = sys::AsciiLower(company);
    bool any = false;
    for (std::size_t row = 0; row < VendorCompanyTable.size(); ++row) {
        if (ContainsIgnoringCase(lowerCompany, VendorCompanyTable[row].company)) {
            ++counters.company[row];
            any = true;
        }
    }
    return any;
}

std::optional<ServiceMatch> MatchService(std::wstring_view name, RecognitionCounters& counters)
{
    for (std::size_t row = 0; row < ServiceNameTable.size(); ++row) {
        if (name.find(ServiceNameTable[row].fragment) != std::wstring_view::npos) {
            ++counters.serviceFragment[row];
            return ServiceMatch{row, ServiceColumn::Fragment, ServiceNameTable[row].vendor};
        }
    }
    for (std::size_t row = 0; row < ServiceNameTable.size(); ++row) {
        if (name.find(ServiceNameTable[row].vendor) != std::wstring_view::npos) {
            ++counters.serviceVendor[row];
            return ServiceMatch{row, ServiceColumn::Vendor, ServiceNameTable[row].vendor};
        }
    }
    return std::nullopt;
}
