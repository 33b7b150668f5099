// SPDX-License-Identifier: GPL-2.0-or-later
#include "sources/windows/SecurityCenterQuery.h"

ProductState DecodeProductState(DWORD productState)
{
    ProductState state;
    state.on = (productState & 0x1000u) != 0;
    state.upToDate = (productState & 0x10u) == 0;
    return state;
}

std::vector<SecurityCenterProduct> QueryRegisteredProducts()
{
    std::vector<SecurityCenterProduct> registered;
    for (const sys::SecurityProductKind kind :
         {sys::SecurityProductKind::Antivirus, sys::SecurityProductKind::Antispyware,
          sys::SecurityProductKind::Firewall}) {
        std::vector<sys::SecurityProduct> products;
        if (!sys::QuerySecurityProducts(kind, products)) {
            continue;
        }
        for (const sys::SecurityProduct& product : products) {
            registered.push_back({kind, product.displayName, DecodeProductState(product.productState)});
        }
    }
    return registered;
}
