// SPDX-License-Identifier: GPL-2.0-or-later
#include "sources/windows/SecurityCenterQuery.h"

ProductState DecodeProductState(DWORD productState)
{
    ProductState state;
    // 0x1000 is the 0x10 bit of the scanner byte. The 0x10 bit of the definitions byte means out
    // of date, so up to date is its absence. For example, 0x061100 is on and up to date, and
    // 0x060010 is off and out of date.
    state.on = (productState & 0x1000u) != 0;
    state.upToDate = (productState & 0x10u) == 0;
    return state;
}

SecurityCenterProduct DefenderProduct(const sys::DefenderStatus& status)
{
    SecurityCenterProduct product{sys::SecurityProductKind::Antivirus, L"Microsoft Defender Antivirus", {}};
    product.state.on = status.antivirusEnabled;
    product.realTimeProtection = status.realTimeProtectionEnabled;
    if (status.antivirusSignatureAgeDays) {
        product.signatureAgeDays = *status.antivirusSignatureAgeDays;
    }
    // An age Defender does not tell leaves signatureAgeDays empty, which makes upToDate false. An
    // age of 7 days is up to date and 8 is not.
    product.state.upToDate = product.signatureAgeDays && *product.signatureAgeDays <= kDefenderSignatureDueDays;
    return product;
}

std::vector<SecurityCenterProduct> QueryRegisteredProducts()
{
    std::vector<SecurityCenterProduct> registered;
    // Set by any kind whose query succeeds, even one with no products. An empty but working
    // Security Center therefore never brings Defender in.
    bool answered = false;
    for (const sys::SecurityProductKind kind :
         {sys::SecurityProductKind::Antivirus, sys::SecurityProductKind::Antispyware,
          sys::SecurityProductKind::Firewall}) {
        std::vector<sys::SecurityProduct> products;
        if (!sys::QuerySecurityProducts(kind, products)) {
            continue;
        }
        answered = true;
        for (const sys::SecurityProduct& product : products) {
            registered.push_back({kind, product.displayName, DecodeProductState(product.productState)});
        }
    }
    // Asked only when Security Center gave nothing, so a desktop pays nothing for it.
    sys::DefenderStatus defender;
    if (!answered && sys::SecurityCenterAbsent() && sys::QueryDefenderStatus(defender)) {
        registered.push_back(DefenderProduct(defender));
    }
    return registered;
}
