// SPDX-License-Identifier: GPL-2.0-or-later
#include "recognition/Matching.h"

#include <algorithm>
#include <span>

#include "text/AsciiCase.h"

namespace {

// True when the fragment, lower-cased, occurs in the already lower-cased subject.
// The fragment is folded as it is compared, so a scan allocates nothing.
bool ContainsIgnoringCase(std::wstring_view lowerSubject, std::wstring_view fragment)
{
    const auto found = std::search(lowerSubject.begin(), lowerSubject.end(), fragment.begin(), fragment.end(),
                                   [](wchar_t s, wchar_t f) { return s == sys::AsciiLower(f); });
    return fragment.empty() || found != lowerSubject.end();
}

bool StartsWithIgnoringCase(std::wstring_view lowerSubject, std::wstring_view fragment)
{
    return lowerSubject.size() >= fragment.size() &&
           std::equal(fragment.begin(), fragment.end(), lowerSubject.begin(),
                      [](wchar_t f, wchar_t s) { return s == sys::AsciiLower(f); });
}

bool MatchesIgnoringCase(MatchKind kind, std::wstring_view lowerWhole, std::wstring_view lowerName,
                         std::wstring_view fragment)
{
    switch (kind) {
    case MatchKind::Substring:
        return ContainsIgnoringCase(lowerWhole, fragment);
    case MatchKind::WholeName:
        return lowerName.size() == fragment.size() && StartsWithIgnoringCase(lowerName, fragment);
    case MatchKind::Prefix:
        return StartsWithIgnoringCase(lowerName, fragment);
    }
    return false;
}

// The name a whole-name or prefix row looks at: the part of a path after its last
// separator (Windows paths use backslashes, Linux paths slashes), without the mark
// that Linux puts after the path of an executable replaced since it started (an
// upgraded daemon that was not restarted).
std::wstring_view BaseName(std::wstring_view path)
{
    const std::size_t separator = path.find_last_of(L"\\/");
    std::wstring_view name = separator == std::wstring_view::npos ? path : path.substr(separator + 1);
    constexpr std::wstring_view kDeleted = L" (deleted)";
    if (name.size() > kDeleted.size() && name.ends_with(kDeleted)) {
        name.remove_suffix(kDeleted.size());
    }
    return name;
}

// A systemd unit's short name stands for the unit without its ".service".
std::wstring_view UnitStem(std::wstring_view name)
{
    constexpr std::wstring_view kService = L".service";
    if (name.size() > kService.size() && name.ends_with(kService)) {
        name.remove_suffix(kService.size());
    }
    return name;
}

bool ServiceNameMatches(MatchKind kind, std::wstring_view name, std::wstring_view fragment)
{
    if (name.empty()) {
        return false;
    }
    switch (kind) {
    case MatchKind::Substring:
        return name.find(fragment) != std::wstring_view::npos;
    case MatchKind::WholeName:
        return name == fragment || UnitStem(name) == fragment;
    case MatchKind::Prefix:
        return name.starts_with(fragment);
    }
    return false;
}

void MatchTable(std::wstring_view lowerName, std::wstring_view lowerBase, ProcessTable table,
                const std::vector<SignatureRow>& rows, std::vector<std::int32_t>* counts, bool ownProcess,
                std::vector<ProcessMatch>& matches)
{
    for (std::size_t row = 0; row < rows.size(); ++row) {
        if (MatchesIgnoringCase(rows[row].kind, lowerName, lowerBase, rows[row].fragment)) {
            matches.push_back({table, row});
            if (!ownProcess && counts != nullptr && row < counts->size()) {
                ++(*counts)[row];
            }
        }
    }
}

void Count(std::vector<std::int32_t>* counts, std::size_t row)
{
    if (counts != nullptr && row < counts->size()) {
        ++(*counts)[row];
    }
}

SignatureTable TableOf(ProcessTable table)
{
    switch (table) {
    case ProcessTable::Firewall: return SignatureTable::Firewall;
    case ProcessTable::Antivirus: return SignatureTable::Antivirus;
    case ProcessTable::Antispyware: return SignatureTable::Antispyware;
    }
    return SignatureTable::Firewall;
}

}  // namespace

std::wstring_view ProcessMatchLabel(const CSignatureTables& tables, const ProcessMatch& match)
{
    const std::vector<SignatureRow>& rows = tables.Rows(TableOf(match.table));
    return match.row < rows.size() ? std::wstring_view(rows[match.row].label) : std::wstring_view{};
}

bool ProcessRowMatches(const SignatureRow& row, std::wstring_view name)
{
    const std::wstring lowerName = sys::AsciiLower(name);
    return MatchesIgnoringCase(row.kind, lowerName, BaseName(lowerName), row.fragment);
}

std::vector<ProcessMatch> MatchProcessName(const CSignatureTables& tables, std::wstring_view name, bool ownProcess,
                                           RecognitionCounters* counters)
{
    const std::wstring lowerName = sys::AsciiLower(name);
    const std::wstring_view lowerBase = BaseName(lowerName);
    std::vector<ProcessMatch> matches;
    MatchTable(lowerName, lowerBase, ProcessTable::Firewall, tables.Rows(SignatureTable::Firewall),
               counters != nullptr ? &counters->firewall : nullptr, ownProcess, matches);
    MatchTable(lowerName, lowerBase, ProcessTable::Antivirus, tables.Rows(SignatureTable::Antivirus),
               counters != nullptr ? &counters->antivirus : nullptr, ownProcess, matches);
    MatchTable(lowerName, lowerBase, ProcessTable::Antispyware, tables.Rows(SignatureTable::Antispyware),
               counters != nullptr ? &counters->antispyware : nullptr, ownProcess, matches);
    return matches;
}

bool MatchCompany(const CSignatureTables& tables, std::wstring_view company, RecognitionCounters* counters,
                  std::vector<std::size_t>* matchedRows)
{
    const std::vector<SignatureRow>& rows = tables.Rows(SignatureTable::Company);
    const std::wstring lowerCompany = sys::AsciiLower(company);
    bool any = false;
    for (std::size_t row = 0; row < rows.size(); ++row) {
        if (MatchesIgnoringCase(rows[row].kind, lowerCompany, lowerCompany, rows[row].fragment)) {
            Count(counters != nullptr ? &counters->company : nullptr, row);
            if (matchedRows != nullptr) {
                matchedRows->push_back(row);
            }
            any = true;
        }
    }
    return any;
}

bool AppendedServiceRowMatches(const SignatureRow& row, std::wstring_view name, std::wstring_view serviceName)
{
    return ServiceNameMatches(row.kind, name, row.fragment) || ServiceNameMatches(row.kind, serviceName, row.fragment);
}

std::optional<ServiceMatch> MatchService(const CSignatureTables& tables, std::wstring_view name,
                                         std::wstring_view serviceName, RecognitionCounters* counters)
{
    const std::vector<SignatureRow>& rows = tables.Rows(SignatureTable::Service);
    const std::size_t given = std::min(rows.size(), CSignatureTables::GivenRows(SignatureTable::Service));
    std::vector<std::int32_t>* fragments = counters != nullptr ? &counters->serviceFragment : nullptr;
    std::vector<std::int32_t>* vendors = counters != nullptr ? &counters->serviceVendor : nullptr;
    // The given rows look at the display name only, their fragments first and then
    // their vendor labels.
    for (std::size_t row = 0; row < given; ++row) {
        if (name.find(rows[row].fragment) != std::wstring_view::npos) {
            Count(fragments, row);
            return ServiceMatch{row, ServiceColumn::Fragment, rows[row].label};
        }
    }
    for (std::size_t row = 0; row < given; ++row) {
        if (name.find(rows[row].label) != std::wstring_view::npos) {
            Count(vendors, row);
            return ServiceMatch{row, ServiceColumn::Vendor, rows[row].label};
        }
    }
    for (std::size_t row = given; row < rows.size(); ++row) {
        if (AppendedServiceRowMatches(rows[row], name, serviceName)) {
            Count(fragments, row);
            return ServiceMatch{row, ServiceColumn::Fragment, rows[row].label};
        }
    }
    return std::nullopt;
}
