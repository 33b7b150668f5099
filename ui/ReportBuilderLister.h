// SPDX-License-Identifier: GPL-2.0-or-later
// The listing of the program: the report builder over a snapshot source (the live
// system, or a replayed report) with the program's recognition tables. The firewall
// query's messages go to standard output.
#pragma once

#include "recognition/SignatureTables.h"
#include "ui/ReportLister.h"

class CReportBuilderLister : public IReportLister {
public:
    // Both must outlive the lister.
    CReportBuilderLister(SnapshotSource& source, const CSignatureTables& tables) : m_source(source), m_tables(tables) {}

    std::vector<BackEnd> BackEnds() override { return m_source.BackEnds(); }
    std::int32_t DefaultBackEnd() override { return m_source.DefaultBackEnd(); }
    std::wstring UserName() override { return m_source.UserName(); }
    std::wstring List(const ListOptions& options, std::wstring_view userName, ActivityTable& activity,
                      ReportView& view) override;

private:
    SnapshotSource& m_source;
    const CSignatureTables& m_tables;
};
