#include "report/DetectionSummary.h"

#include <span>
#include <string>

namespace {

constexpr std::wstring_view LineEnd = L"\r\n";

// Writes "<prefix><label> detected" for every row of a process table that counted.
bool WriteProcessLines(ReportView& view, std::span<const ProcessTableRow> rows,
                       std::span<const std::int32_t> counts, std::wstring_view prefix, ReportColor colour)
{
    bool any = false;
    for (std::size_t row = 0; row < rows.size(); ++row) {
        if (counts[row] != 0) {
            std::wstring line(prefix);
            line.append(rows[row].label).append(L" detected").append(LineEnd);
            view.AppendReportText(line, colour);
            any = true;
        }
    }
    return any;
}

}  // namespace

void WriteServiceSummary(ReportView& view, const RecognitionCounters& counters)
{
    for (std::size_t row = 0; row < ServiceNameTable.size(); ++row) {
        if (counters.serviceFragment[row] > 0) {
            std::wstring line = std::to_wstring(counters.serviceFragment[row]);
            line.append(L" Service(s) from ").append(ServiceNameTable[row].vendor);
            line.append(L" (").append(ServiceNameTable[row].fragment).append(L") detected").append(LineEnd);
            view.AppendReportText(line, ReportColor::Red);
        }
    }
    for (std::size_t row = 0; row < ServiceNameTable.size(); ++row) {
        if (counters.serviceVendor[row] > 0) {
            std::wstring line = std::to_wstring(counters.serviceVendor[row]);
            line.append(L" Service(s) from ").append(ServiceNameTable[row].vendor);
            line.append(L" detected").append(LineEnd);
            view.AppendReportText(line, ReportColor::Red);
        }
    }
}

void WriteProcessSummary(ReportView& view, const RecognitionCounters& counters)
{
    bool any = false;
    any |= WriteProcessLines(view, FirewallProcessTable, counters.firewall, L"firewall process from ",
                             ReportColor::Red);
    any |= WriteProcessLines(view, AntivirusProcessTable, counters.antivirus, L"antivirus process from ",
                             ReportColor::Orange);
    any |= WriteProcessLines(view, AntispywareProcessTable, counters.antispyware, L"antispy process from ",
                             ReportColor::Orange);
    for (std::size_t row = 0; row < VendorCompanyTable.size(); ++row) {
        if (counters.company[row] > 0) {
            const VendorCompanyRow& vendor = VendorCompanyTable[row];
            std::wstring line = std::to_wstring(counters.company[row]);
            line.append(L" processes from ").append(vendor.company).append(L" ");
            if (!vendor.alias.empty()) {
                line.append(L"(").append(vendor.alias).append(L") ");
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
