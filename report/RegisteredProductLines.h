// SPDX-License-Identifier: GPL-2.0-or-later
// The Simple report's lines for the products registered with Security Center, right
// after the firewall line: "Registered antivirus: Microsoft Defender Antivirus (on, up
// to date)", in the colour of the product's kind.
#pragma once

#include <vector>

#include "snapshot/RegisteredProduct.h"
#include "report/ReportView.h"

void WriteRegisteredProducts(ReportWriter& view, const std::vector<RegisteredProduct>& products);
