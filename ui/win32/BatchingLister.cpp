// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/win32/BatchingLister.h"

#include "ui/win32/RichEditReportView.h"

// The inner lister appends to the view it is given, so batching only takes effect when that view
// is m_view.
std::wstring CBatchingLister::List(const ListOptions& options, std::wstring_view userName, ActivityTable& activity,
                                   ReportView& view)
{
    m_view.BeginUpdate();
    std::wstring count = m_lister.List(options, userName, activity, view);
    m_view.EndUpdate();
    return count;
}
