// SPDX-License-Identifier: GPL-2.0-or-later
#include "report/DetectionSummary.h"

#include <algorithm>
#include <string>

#include "recognition/SignatureTables.h"

namespace {

constexpr std::wstring_view LineEnd = L"\r\n";

// Writes "<prefix><label> detected" for every row of a process table that counted.
bool WriteProcessLines(ReportView& view, const std::vector<SignatureRow>& rows,
                       const std::vector<std::int32_t>& counts, std::wstring_view prefix, ReportColor colour)
{
    bool any = false;
    for (std::size_t row = 0; row < rows.size() && row < counts.size(); ++row) {
        if (counts[row] != 0) {
            std::wstring line(prefix);
            line.append(rows[row].label).append(L" detected").append(LineEnd);
            view.AppendReportText(line, colour);
            any = true;
        }
    }
    return any;
}

void WriteServiceFragmentLine(ReportView& view, std::int32_t count, const SignatureRow& row)
{
    std::wstring line = std::to_wstring(count);
    line.append(L" Service(s) from ").append(row.label);
    line.append(L" (").append(row.fragment).append(L") detected").append(LineEnd);
    view.AppendReportText(line, ReportColor::Red);
}

}  // namespace

void WriteServiceSummary(ReportView& view, const RecognitionCounters& counters)
{
    const std::vector<SignatureRow>& rows = SignatureTablesInForce().Rows(SignatureTable::Service);
    const std::size_t given = std::min(rows.size(), CSignatureTables::GivenRows(SignatureTable::Service));
    for (std::size_t row = 0; row < given && row < counters.serviceFragment.size(); ++row) {
        if (counters.serviceFragment[row] > 0) {
            WriteServiceFragmentLine(view, counters.serviceFragment[row], rows[row]);
        }
    }
    for (std::size_t row = 0; row < given && row < counters.serviceVendor.size(); ++row) {
        if (counters.serviceVendor[row] > 0) {
            std::wstring line = std::to_wstring(counters.serviceVendor[row]);
            line.append(L" Service(s) from ").append(rows[row].label);
            line.append(L" detected").append(LineEnd);
            view.AppendReportText(line, ReportColor::Red);
        }
    }
    // The appended rows after both columns of the given ones.
    for (std::size_t row = given; row < rows.size() && row < counters.serviceFragment.size(); ++row) {
        if (counters.serviceFragment[row] > 0) {
            WriteServiceFragmentLine(view, counters.serviceFragment[row], rows[row]);
        }
    }
}

void WriteProcessSummary(ReportView& view, const RecognitionCounters& counters)
{
    const CSignatureTables& tables = SignatureTablesInForce();
    bool any = false;
    any |= WriteProcessLines(view, tables.Rows(SignatureTable::Firewall), counters.firewall,
                             L"firewall process from ", ReportColor::Red);
    any |= WriteProcessLines(view, tables.Rows(SignatureTable::Antivirus), counters.antivirus,
                             L"antivirus process from ", ReportColor::Orange);
    any |= WriteProcessLines(view, tables.Rows(SignatureTable::Antispyware), counters.antispyware,
                             L"antispy process from ", ReportColor::Orange);
    const std::vector<SignatureRow>& companies = tables.Rows(SignatureTable::Company);
    for (std::size_t row = 0; row < companies.size() && row < counters.company.size(); ++row) {
        if (counters.company[row] > 0) {
            const SignatureRow& vendor = companies[row];
            std::wstring line = std::to_wstring(counters.company[row]);
            line.append(L" processes from ").append(vendor.fragment).append(L" ");
            if (!vendor.label.empty()) {
                line.append(L"(").append(vendor.label).append(L") ");
            }
            line.append(L"detected").append(LineEnd);
            view.AppendReportText(line, ReportColor::Black);
            any = true;
        }
    }
    if (!any) {
        view.AppendReportText(L"No known processes detected\r\n", ReportColor::Black);
    }
}
