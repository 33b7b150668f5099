// SPDX-License-Identifier: GPL-2.0-or-later
#include "report/RegisteredProductLines.h"

#include <string>

#include "text/ShownText.h"

void WriteRegisteredProducts(ReportWriter& view, const std::vector<RegisteredProduct>& products)
{
    for (const RegisteredProduct& product : products) {
        std::wstring line = L"Registered ";
        ReportColor colour = ReportColor::Orange;
        switch (product.kind) {
        case ProductKind::Antivirus:
            line += L"antivirus: ";
            break;
        case ProductKind::Antispyware:
            line += L"antispyware: ";
            break;
        case ProductKind::Firewall:
            line += L"firewall: ";
            colour = ReportColor::Red;
            break;
        }
        sys::AppendShown(line, product.displayName);
        line += product.on ? L" (on" : L" (off";
        // A firewall has no definitions to be up to date.
        if (product.kind != ProductKind::Firewall) {
            line += product.upToDate ? L", up to date" : L", out of date";
        }
        line += L")\r\n";
        view.AppendReportText(line, colour);
    }
}
