// SPDX-License-Identifier: GPL-2.0-or-later
// Runs a listing with the rich-edit view's redraw off and its appends gathered, so
// that the control lays out the report once, not once per line.
#pragma once

#include "ui/ReportLister.h"

class CRichEditReportView;

class CBatchingLister : public IReportLister {
public:
    // Both must outlive the lister.
    CBatchingLister(IReportLister& lister, CRichEditReportView& view) : m_lister(lister), m_view(view) {}

    std::vector<BackEnd> BackEnds() override { return m_lister.BackEnds(); }
    std::int32_t DefaultBackEnd() override { return m_lister.DefaultBackEnd(); }
    std::wstring UserName() override { return m_lister.UserName(); }
    std::wstring List(const ListOptions& options, std::wstring_view userName, ActivityTable& activity,
                      ReportView& view) override;

private:
    IReportLister& m_lister;
    CRichEditReportView& m_view;
};
