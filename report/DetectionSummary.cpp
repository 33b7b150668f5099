// SPDX-License-Identifier: GPL-2.0-or-later
#include "report/DetectionSummary.h"

#include <algorithm>
#include <string>

#include "recognition/SignatureTables.h"
#include "text/ShownText.h"

namespace {

// "<prefix><label> detected" for every row of a process table that counted.
void ProcessTableFindings(const CSignatureTables& tables, SignatureTable table, const std::vector<std::int32_t>& counts,
                          std::wstring_view prefix, ReportColor colour, std::vector<SummaryFinding>& findings)
{
    // The loop stops at the shorter of the table's rows and the counts, so a counter vector sized
    // apart from the table reads past neither. Rows whose count is zero give no finding.
    const std::vector<SignatureRow>& rows = tables.Rows(table);
    for (std::size_t row = 0; row < rows.size() && row < counts.size(); ++row) {
        if (counts[row] != 0) {
            // A process table's finding always takes the Fragment column and starts its line with
            // the prefix. For example, prefix "firewall process from " and label "L" give
            // "firewall process from L detected".
            SummaryFinding finding{table, ServiceColumn::Fragment, row, rows[row].fragment, rows[row].label,
                                   counts[row], std::wstring(prefix), colour};
            finding.line.append(rows[row].label).append(L" detected");
            findings.push_back(std::move(finding));
        }
    }
}

// The line starts with the count as text. With count 2, label "L" and fragment "f", the Fragment
// column gives "2 Service(s) from L (f) detected" and the Vendor column gives "2 Service(s) from L
// detected".
SummaryFinding ServiceFinding(std::size_t row, ServiceColumn column, std::int32_t count, const SignatureRow& signature)
{
    SummaryFinding finding{SignatureTable::Service, column, row, signature.fragment, signature.label, count,
                           std::to_wstring(count), ReportColor::Red};
    finding.line.append(L" Service(s) from ").append(signature.label);
    if (column == ServiceColumn::Fragment) {
        finding.line.append(L" (").append(signature.fragment).append(L")");
    } else {
        // For a vendor match, the finding's fragment is overwritten with the label, the same way
        // RecogniseService fills ServiceRecognition for the Vendor column.
        finding.fragment = signature.label;  // the label is what the name held
    }
    finding.line.append(L" detected");
    return finding;
}

}  // namespace

// Only counts above zero give a finding, and each finding is Red. A service row appears at most
// twice, once per column, and only the given rows are read in the Vendor column.
std::vector<SummaryFinding> ServiceFindings(const RecognitionCounters& counters, const CSignatureTables& tables)
{
    const std::vector<SignatureRow>& rows = tables.Rows(SignatureTable::Service);
    // The min keeps the given range inside a table that holds fewer rows than GivenRows reports,
    // so rows[row] is never read past the end.
    const std::size_t given = std::min(rows.size(), CSignatureTables::GivenRows(SignatureTable::Service));
    std::vector<SummaryFinding> findings;
    for (std::size_t row = 0; row < given && row < counters.serviceFragment.size(); ++row) {
        if (counters.serviceFragment[row] > 0) {
            findings.push_back(ServiceFinding(row, ServiceColumn::Fragment, counters.serviceFragment[row], rows[row]));
        }
    }
    for (std::size_t row = 0; row < given && row < counters.serviceVendor.size(); ++row) {
        if (counters.serviceVendor[row] > 0) {
            findings.push_back(ServiceFinding(row, ServiceColumn::Vendor, counters.serviceVendor[row], rows[row]));
        }
    }
    // The appended rows after both columns of the given ones.
    for (std::size_t row = given; row < rows.size() && row < counters.serviceFragment.size(); ++row) {
        if (counters.serviceFragment[row] > 0) {
            findings.push_back(ServiceFinding(row, ServiceColumn::Fragment, counters.serviceFragment[row], rows[row]));
        }
    }
    return findings;
}

std::vector<SummaryFinding> ProcessFindings(const RecognitionCounters& counters, const CSignatureTables& tables)
{
    std::vector<SummaryFinding> findings;
    ProcessTableFindings(tables, SignatureTable::Firewall, counters.firewall, L"firewall process from ", ReportColor::Red,
                         findings);
    ProcessTableFindings(tables, SignatureTable::Antivirus, counters.antivirus, L"antivirus process from ",
                         ReportColor::Orange, findings);
    ProcessTableFindings(tables, SignatureTable::Antispyware, counters.antispyware, L"antispy process from ",
                         ReportColor::Orange, findings);
    // Each vendor line starts with its count and names the fragment, and the label is added in
    // parentheses only when it is not empty. Count 3 with fragment "F" and an empty label gives "3
    // processes from F detected".
    const std::vector<SignatureRow>& companies = tables.Rows(SignatureTable::Company);
    for (std::size_t row = 0; row < companies.size() && row < counters.company.size(); ++row) {
        if (counters.company[row] > 0) {
            const SignatureRow& vendor = companies[row];
            SummaryFinding finding{SignatureTable::Company, ServiceColumn::Fragment, row, vendor.fragment,
                                   vendor.label, counters.company[row], std::to_wstring(counters.company[row]),
                                   ReportColor::Black};
            finding.line.append(L" processes from ").append(vendor.fragment).append(L" ");
            if (!vendor.label.empty()) {
                finding.line.append(L"(").append(vendor.label).append(L") ");
            }
            finding.line.append(L"detected");
            findings.push_back(std::move(finding));
        }
    }
    return findings;
}

// Each line goes through sys::AppendShown before the CRLF is added. Each line is appended on its
// own, so each one keeps its own colour.
void WriteFindings(ReportWriter& view, const std::vector<SummaryFinding>& findings)
{
    for (const SummaryFinding& finding : findings) {
        std::wstring line;
        sys::AppendShown(line, finding.line);
        line += L"\r\n";
        view.AppendReportText(line, finding.colour);
    }
}

void WriteServiceSummary(ReportWriter& view, const RecognitionCounters& counters, const CSignatureTables& tables)
{
    WriteFindings(view, ServiceFindings(counters, tables));
}

void WriteProcessSummary(ReportWriter& view, const RecognitionCounters& counters, const CSignatureTables& tables)
{
    const std::vector<SummaryFinding> findings = ProcessFindings(counters, tables);
    WriteFindings(view, findings);
    // Only the process summary has a fallback line. WriteServiceSummary writes nothing when no
    // service counted, and Summary in JsonReport.cpp adds this same line under the same condition.
    if (findings.empty()) {
        view.AppendReportText(std::wstring(kNoKnownProcessesLine) + L"\r\n", ReportColor::Black);
    }
}
