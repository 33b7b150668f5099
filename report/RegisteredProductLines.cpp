// SPDX-License-Identifier: GPL-2.0-or-later
#include "report/RegisteredProductLines.h"

#include <string>

void WriteRegisteredProducts(ReportView& view, const std::vector<RegisteredProduct>& products)
{
    for (const RegisteredProduct& product : products) {
        std::wstring line = L"Registered ";
        ReportColor colour = ReportColor::Orange;
        switch (product.kind) {
        case sys::SecurityProductKind::Antivirus:
            line += L"antivirus: ";
            break;
        case sys::SecurityProductKind::Antispyware:
            line += L"antispyware: ";
            break;
        case sys::SecurityProductKind::Firewall:
            line += L"firewall: ";
            colour = ReportColor::Red;
            break;
        }
        line += product.displayName;
        line += product.state.on ? L" (on" : L" (off";
        // A firewall has no definitions to be up to date.
        if (product.kind != sys::SecurityProductKind::Firewall) {
            line += product.state.upToDate ? L", up to date" : L", out of date";
        }
        line += L")\r\n";
        view.AppendReportText(line, colour);
    }
}
