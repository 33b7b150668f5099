// SPDX-License-Identifier: GPL-2.0-or-later
#include "report/RegisteredProductLines.h"

#include "report/MarkedText.h"

// Writes one line per product, each as its own append carrying the display name as an outside
// stretch. An empty vector writes nothing.
void WriteRegisteredProducts(ReportWriter& view, const std::vector<RegisteredProduct>& products)
{
    CMarkedText line(true);
    for (const RegisteredProduct& product : products) {
        // The one CMarkedText is reused for every product, so Clear must drop the previous
        // product's text and stretches before the next line is built.
        line.Clear();
        line.Own(L"Registered ");
        // Orange is the colour unless the kind is Firewall. A kind outside the three cases keeps
        // Orange and gets no kind word.
        ReportColor colour = ReportColor::Orange;
        switch (product.kind) {
        case ProductKind::Antivirus:
            line.Own(L"antivirus: ");
            break;
        case ProductKind::Antispyware:
            line.Own(L"antispyware: ");
            break;
        case ProductKind::Firewall:
            line.Own(L"firewall: ");
            colour = ReportColor::Red;
            break;
        }
        // The name a product registered itself by.
        line.Outside(product.displayName);
        line.Own(product.on ? L" (on" : L" (off");
        // A firewall has no definitions to be up to date.
        if (product.kind != ProductKind::Firewall) {
            line.Own(product.upToDate ? L", up to date" : L", out of date");
        }
        line.Own(L")");
        // The line is ended before the append, so each product stands on a line of its own.
        line.EndLine();
        view.AppendMarkedText(line.Text(), colour, line.Spans());
    }
}
