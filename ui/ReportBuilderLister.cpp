// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/ReportBuilderLister.h"

#include <iostream>

#include "report/ReportBuilder.h"
#include "report/ReportView.h"

// Forwards the dialog's options, user and activity table with the stored source and tables, sends
// messages to std::cout and returns only the result's countText.
std::wstring CReportBuilderLister::List(const ListOptions& options, std::wstring_view userName,
                                        ActivityTable& activity, ReportView& view)
{
    return ::ListProcesses(options, userName, m_source, m_tables, activity, view, std::cout).countText;
}
