// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/ReportBuilderLister.h"

#include <iostream>

#include "recognition/EmulationInput.h"
#include "report/ReportBuilder.h"

std::wstring CReportBuilderLister::List(const ListOptions& options, std::wstring_view userName,
                                        ActivityTable& activity, ReportView& view)
{
    return ::ListProcesses(options, userName, activity, EmulationMode(), view, std::cout);
}
