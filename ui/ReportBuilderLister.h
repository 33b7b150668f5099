// SPDX-License-Identifier: GPL-2.0-or-later
// The listing of the program: the report builder, on the live system or, in
// emulation mode, on processes.txt and services.txt. The firewall query's messages go
// to standard output.
#pragma once

#include "ui/ReportLister.h"

class CReportBuilderLister : public IReportLister {
public:
    std::wstring List(const ListOptions& options, std::wstring_view userName, ActivityTable& activity,
                      ReportView& view) override;
};
