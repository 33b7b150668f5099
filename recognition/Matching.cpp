// SPDX-License-Identifier: GPL-2.0-or-later
#include "recognition/Matching.h"

#include <algorithm>
#include <compare>
#include <span>
#include <utility>
#include <vector>

#include "text/AsciiCase.h"

namespace {

// True when the fragment, lower-cased, occurs in the already lower-cased subject.
// The fragment is folded as it is compared, so a scan allocates nothing.
bool ContainsIgnoringCase(std::wstring_view lowerSubject, std::wstring_view fragment)
{
    // The subject is not folded here, so it must already be lower-cased; the callers make it so
    // with sys::AsciiLower.
    const auto found = std::search(lowerSubject.begin(), lowerSubject.end(), fragment.begin(), fragment.end(),
                                   [](wchar_t s, wchar_t f) { return s == sys::AsciiLower(f); });
    // An empty fragment counts as contained in any subject, including an empty one.
    return fragment.empty() || found != lowerSubject.end();
}

bool StartsWithIgnoringCase(std::wstring_view lowerSubject, std::wstring_view fragment)
{
    // The size test comes first, so std::equal never reads past the end of the subject. An empty
    // fragment is a prefix of everything.
    return lowerSubject.size() >= fragment.size() &&
           std::equal(fragment.begin(), fragment.end(), lowerSubject.begin(),
                      [](wchar_t f, wchar_t s) { return s == sys::AsciiLower(f); });
}

// Substring rows look at the whole lower-cased text, which for a process is its full path.
// Whole-name and prefix rows look only at the base name. A whole name is a prefix of equal length,
// so fragment "ClamD" matches base name "clamd" but not "clamdscan".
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
    // Reached only for a kind value outside the three enumerators, which then matches nothing.
    return false;
}

// The name a whole-name or prefix row looks at: the part of a path after its last
// separator (Windows paths use backslashes, Linux paths slashes), without the mark
// that Linux puts after the path of an executable replaced since it started (an
// upgraded daemon that was not restarted).
std::wstring_view BaseName(std::wstring_view path)
{
    // Both separators are searched, so c:\tools\av.exe gives "av.exe" and "/usr/sbin/clamd
    // (deleted)" gives "clamd".
    const std::size_t separator = path.find_last_of(L"\\/");
    std::wstring_view name = separator == std::wstring_view::npos ? path : path.substr(separator + 1);
    constexpr std::wstring_view kDeleted = L" (deleted)";
    // The strict size test leaves a name that is nothing but " (deleted)" as it is, rather than
    // emptying it.
    if (name.size() > kDeleted.size() && name.ends_with(kDeleted)) {
        name.remove_suffix(kDeleted.size());
    }
    return name;
}

// A systemd unit's short name stands for the unit without its ".service".
std::wstring_view UnitStem(std::wstring_view name)
{
    constexpr std::wstring_view kService = L".service";
    // Under the strict size test, ".service" alone stays unchanged, while "sshd.service" becomes
    // "sshd".
    if (name.size() > kService.size() && name.ends_with(kService)) {
        name.remove_suffix(kService.size());
    }
    return name;
}

// Unlike process names and companies, service names are compared with their case kept.
bool ServiceNameMatches(MatchKind kind, std::wstring_view name, std::wstring_view fragment)
{
    // An empty name, such as the short service name when unknown, never matches, even against an
    // empty fragment.
    if (name.empty()) {
        return false;
    }
    switch (kind) {
    case MatchKind::Substring:
        return name.find(fragment) != std::wstring_view::npos;
    case MatchKind::WholeName:
        // A whole-name row matches either the full unit name or its stem, so fragment "clamd"
        // matches both "clamd" and "clamd.service".
        return name == fragment || UnitStem(name) == fragment;
    case MatchKind::Prefix:
        return name.starts_with(fragment);
    }
    return false;
}

// How specific a matching row is: its fragment's length first, then its kind, a
// whole name before a prefix before a substring.
struct Specificity {
    std::size_t length = 0;
    int kind = 0;

    // The defaulted comparison orders by length first and by kind only on a tie, so a 10-character
    // substring {10,0} beats a 6-character whole name {6,2}.
    auto operator<=>(const Specificity&) const = default;
};

Specificity SpecificityOf(std::wstring_view fragment, MatchKind kind)
{
    switch (kind) {
    case MatchKind::WholeName: return {fragment.size(), 2};
    case MatchKind::Prefix: return {fragment.size(), 1};
    case MatchKind::Substring: return {fragment.size(), 0};
    }
    return {fragment.size(), 0};
}

// Appends this table's matching rows to matches, a vector shared with the other tables. counts,
// when not null, is indexed by row.
void MatchTable(std::wstring_view lowerName, std::wstring_view lowerBase, ProcessTable table,
                const std::vector<SignatureRow>& rows, MatchRule rule, std::vector<std::int32_t>* counts,
                bool ownProcess, std::vector<ProcessMatch>& matches)
{
    // Matches from earlier tables sit before first, so the pruning below touches only this table's
    // matches.
    const std::size_t first = matches.size();
    // Starts at {0,0}, which no real match falls below, and ends as the highest specificity among
    // this table's matches.
    Specificity best;
    for (std::size_t row = 0; row < rows.size(); ++row) {
        if (MatchesIgnoringCase(rows[row].kind, lowerName, lowerBase, rows[row].fragment)) {
            matches.push_back({table, row});
            best = std::max(best, SpecificityOf(rows[row].fragment, rows[row].kind));
        }
    }
    if (rule == MatchRule::MostSpecific) {
        const auto less = [&](const ProcessMatch& match) {
            return SpecificityOf(rows[match.row].fragment, rows[match.row].kind) < best;
        };
        // Every match strictly less specific than best is dropped. Ties all stay, so two
        // 8-character prefix rows both survive.
        matches.erase(std::remove_if(matches.begin() + static_cast<std::ptrdiff_t>(first), matches.end(), less),
                      matches.end());
    }
    for (std::size_t i = first; i < matches.size(); ++i) {
        const std::size_t row = matches[i].row;
        // Counting comes after pruning, so only rows that count move a counter. The own process
        // moves none, and rows past the end of a shorter counter array are skipped.
        if (!ownProcess && counts != nullptr && row < counts->size()) {
            ++(*counts)[row];
        }
    }
}

// Where a company row matches the lower-cased company: every place of a substring
// row, the start of a prefix row, the whole text of a whole-name row.
struct Span {
    std::size_t begin;
    std::size_t end;
};

// spans is cleared first, so one vector can be filled per row.
void SpansOf(const SignatureRow& row, std::wstring_view lowerCompany, std::vector<Span>& spans)
{
    spans.clear();
    const std::wstring_view fragment = row.fragment;
    switch (row.kind) {
    case MatchKind::WholeName:
        spans.push_back({0, lowerCompany.size()});
        return;
    case MatchKind::Prefix:
        // A prefix row can only sit at the start, while a whole-name row covers the whole company
        // text.
        spans.push_back({0, fragment.size()});
        return;
    case MatchKind::Substring:
        break;
    }
    const auto equal = [](wchar_t s, wchar_t f) { return s == sys::AsciiLower(f); };
    // Each search restarts one character past the last hit, so overlapping places are all
    // recorded: "aa" in "aaa" gives [0,2) and [1,3).
    for (auto from = lowerCompany.begin();;) {
        const auto found = std::search(from, lowerCompany.end(), fragment.begin(), fragment.end(), equal);
        // An empty fragment gives no spans, and a row with no spans is never swallowed below.
        if (found == lowerCompany.end() || fragment.empty()) {
            return;
        }
        const auto begin = static_cast<std::size_t>(found - lowerCompany.begin());
        spans.push_back({begin, begin + fragment.size()});
        from = found + 1;
    }
}

// The matching company rows that count: a row whose every place lies inside the
// place of a longer matching row gives way to it.
void KeepOutermostCompanies(const std::vector<SignatureRow>& rows, std::wstring_view lowerCompany,
                            std::vector<std::size_t>& matched)
{
    if (matched.size() < 2) {
        return;
    }
    // spans[i] holds the places of matched[i].
    std::vector<std::vector<Span>> spans(matched.size());
    for (std::size_t i = 0; i < matched.size(); ++i) {
        SpansOf(rows[matched[i]], lowerCompany, spans[i]);
    }
    const auto inside = [&](std::size_t i, const Span& span) {
        for (std::size_t j = 0; j < matched.size(); ++j) {
            // Only a strictly longer fragment can swallow a row, so two rows of equal length never
            // remove each other.
            if (rows[matched[j]].fragment.size() <= rows[matched[i]].fragment.size()) {
                continue;
            }
            for (const Span& outer : spans[j]) {
                if (outer.begin <= span.begin && span.end <= outer.end) {
                    return true;
                }
            }
        }
        return false;
    };
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < matched.size(); ++i) {
        // In "acme security labs", substring "acme" at [0,4) lies inside prefix "acme security" at
        // [0,13), so only the longer row is kept. In "acme security acme", the second "acme" at
        // [14,18) lies outside it, so both rows are kept.
        const bool swallowed = !spans[i].empty() && std::all_of(spans[i].begin(), spans[i].end(),
                                                                [&](const Span& span) { return inside(i, span); });
        if (!swallowed) {
            kept.push_back(matched[i]);
        }
    }
    // The surviving rows keep their original order.
    matched = std::move(kept);
}

// A null counter array, or a row past its end, is skipped without effect.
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
    // Fallback for a value outside the three enumerators.
    return SignatureTable::Firewall;
}

}  // namespace

std::wstring_view ProcessMatchLabel(const CSignatureTables& tables, const ProcessMatch& match)
{
    const std::vector<SignatureRow>& rows = tables.Rows(TableOf(match.table));
    // A row past the table's end gives an empty label.
    return match.row < rows.size() ? std::wstring_view(rows[match.row].label) : std::wstring_view{};
}

bool ProcessRowMatches(const SignatureRow& row, std::wstring_view name)
{
    // The name is lowered and cut to its base name the same way as in MatchProcessName, so a
    // single row agrees with the full scan; no rule or counters apply.
    const std::wstring lowerName = sys::AsciiLower(name);
    return MatchesIgnoringCase(row.kind, lowerName, BaseName(lowerName), row.fragment);
}

std::vector<ProcessMatch> MatchProcessName(const CSignatureTables& tables, std::wstring_view name, bool ownProcess,
                                           RecognitionCounters* counters)
{
    const std::wstring lowerName = sys::AsciiLower(name);
    // lowerBase views into lowerName, so lowerName must stay alive for as long as lowerBase is
    // used.
    const std::wstring_view lowerBase = BaseName(lowerName);
    std::vector<ProcessMatch> matches;
    const MatchRule rule = tables.Rule();
    // Each table gets its own counter array from counters, or none when counters is null.
    MatchTable(lowerName, lowerBase, ProcessTable::Firewall, tables.Rows(SignatureTable::Firewall), rule,
               counters != nullptr ? &counters->firewall : nullptr, ownProcess, matches);
    MatchTable(lowerName, lowerBase, ProcessTable::Antivirus, tables.Rows(SignatureTable::Antivirus), rule,
               counters != nullptr ? &counters->antivirus : nullptr, ownProcess, matches);
    MatchTable(lowerName, lowerBase, ProcessTable::Antispyware, tables.Rows(SignatureTable::Antispyware), rule,
               counters != nullptr ? &counters->antispyware : nullptr, ownProcess, matches);
    return matches;
}

bool MatchCompany(const CSignatureTables& tables, std::wstring_view company, RecognitionCounters* counters,
                  std::vector<std::size_t>* matchedRows)
{
    const std::vector<SignatureRow>& rows = tables.Rows(SignatureTable::Company);
    const std::wstring lowerCompany = sys::AsciiLower(company);
    std::vector<std::size_t> matched;
    for (std::size_t row = 0; row < rows.size(); ++row) {
        // The company is passed as both the whole text and the name, so whole-name and prefix rows
        // compare against the full company text.
        if (MatchesIgnoringCase(rows[row].kind, lowerCompany, lowerCompany, rows[row].fragment)) {
            matched.push_back(row);
        }
    }
    // Under the every-match rule, all matching rows are kept and counted.
    if (tables.Rule() == MatchRule::MostSpecific) {
        KeepOutermostCompanies(rows, lowerCompany, matched);
    }
    for (const std::size_t row : matched) {
        Count(counters != nullptr ? &counters->company : nullptr, row);
    }
    if (matchedRows != nullptr) {
        // The rows are appended after whatever matchedRows already holds; it is not cleared.
        matchedRows->insert(matchedRows->end(), matched.begin(), matched.end());
    }
    return !matched.empty();
}

bool AppendedServiceRowMatches(const SignatureRow& row, std::wstring_view name, std::wstring_view serviceName)
{
    return ServiceNameMatches(row.kind, name, row.fragment) || ServiceNameMatches(row.kind, serviceName, row.fragment);
}

std::optional<ServiceMatch> MatchService(const CSignatureTables& tables, std::wstring_view name,
                                         std::wstring_view serviceName, RecognitionCounters* counters)
{
    const std::vector<SignatureRow>& rows = tables.Rows(SignatureTable::Service);
    // Taking the smaller value means a table shorter than GivenRows treats all of its rows as
    // given.
    const std::size_t given = std::min(rows.size(), CSignatureTables::GivenRows(SignatureTable::Service));
    const bool everyMatch = tables.Rule() == MatchRule::EveryMatch;
    // The candidates in the order of testing; the first match wins where every match
    // would count, else the first of the most specific ones.
    std::optional<ServiceMatch> found;
    Specificity best;
    const auto consider = [&](std::size_t row, ServiceColumn column, std::wstring_view fragment, MatchKind kind) {
        const Specificity specificity = SpecificityOf(fragment, kind);
        // A later candidate replaces the current one only when strictly more specific, so among
        // equals the earliest tested wins. Under every match, the loops stop at the first match,
        // so that one is returned.
        if (!found || specificity > best) {
            found = ServiceMatch{row, column, rows[row].label};
            best = specificity;
        }
    };
    // The given rows look at the display name only, their fragments first and then
    // their vendor labels.
    for (std::size_t row = 0; row < given && !(everyMatch && found); ++row) {
        // Given rows use a case-kept substring search on the display name whatever their kind; the
        // kind only weighs specificity.
        if (name.find(rows[row].fragment) != std::wstring_view::npos) {
            consider(row, ServiceColumn::Fragment, rows[row].fragment, rows[row].kind);
        }
    }
    for (std::size_t row = 0; row < given && !(everyMatch && found); ++row) {
        if (name.find(rows[row].label) != std::wstring_view::npos) {
            // In this pass the label serves as the fragment, so the label's length decides
            // specificity.
            consider(row, ServiceColumn::Vendor, rows[row].label, rows[row].kind);
        }
    }
    for (std::size_t row = given; row < rows.size() && !(everyMatch && found); ++row) {
        // Only appended rows see the short service name, and only they follow their kind.
        if (AppendedServiceRowMatches(rows[row], name, serviceName)) {
            consider(row, ServiceColumn::Fragment, rows[row].fragment, rows[row].kind);
        }
    }
    if (found) {
        // Exactly one row is counted, in serviceFragment or serviceVendor according to the column
        // it matched.
        Count(found->column == ServiceColumn::Fragment ? (counters != nullptr ? &counters->serviceFragment : nullptr)
                                                       : (counters != nullptr ? &counters->serviceVendor : nullptr),
              found->row);
    }
    return found;
}
