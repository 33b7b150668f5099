// SPDX-License-Identifier: GPL-2.0-or-later
#include "recognition/SignatureTables.h"

#include <span>

namespace {

template <class Row>
void AddProcessRows(std::vector<SignatureRow>& rows, std::span<const Row> given)
{
    for (const Row& row : given) {
        // Every given process row becomes an owned substring row, in table order.
        rows.push_back({std::wstring(row.fragment), std::wstring(row.label), MatchKind::Substring});
    }
}

}  // namespace

CSignatureTables CSignatureTables::GivenOnly()
{
    // A default-built set keeps the EveryMatch rule, so GivenOnly matches as the given tables
    // first did.
    CSignatureTables tables;
    AddProcessRows<ProcessTableRow>(tables.m_rows[static_cast<std::size_t>(SignatureTable::Firewall)],
                                    FirewallProcessTable);
    AddProcessRows<ProcessTableRow>(tables.m_rows[static_cast<std::size_t>(SignatureTable::Antivirus)],
                                    AntivirusProcessTable);
    AddProcessRows<ProcessTableRow>(tables.m_rows[static_cast<std::size_t>(SignatureTable::Antispyware)],
                                    AntispywareProcessTable);
    for (const VendorCompanyRow& row : VendorCompanyTable) {
        // Two-member braces leave kind at its default, Substring; the alias goes into label.
        tables.Append(SignatureTable::Company, {std::wstring(row.company), std::wstring(row.alias)});
    }
    for (const ServiceNameRow& row : ServiceNameTable) {
        tables.Append(SignatureTable::Service, {std::wstring(row.fragment), std::wstring(row.vendor)});
    }
    return tables;
}

CSignatureTables CSignatureTables::BuiltIn()
{
    // Appended rows follow all given rows of each table, so GivenRows still marks the boundary;
    // the rule switch comes last.
    CSignatureTables tables = GivenOnly();
    for (const AppendedRow& row : AppendedRecognitionRows) {
        tables.Append(row.table, {std::wstring(row.fragment), std::wstring(row.label), row.kind});
    }
    tables.SetRule(MatchRule::MostSpecific);
    return tables;
}

std::size_t CSignatureTables::GivenRows(SignatureTable table)
{
    // These are the header's counts, not sizes read from any set; they match a table's leading
    // rows because GivenOnly loads each given table first and whole.
    switch (table) {
    case SignatureTable::Firewall: return FirewallProcessRows;
    case SignatureTable::Antivirus: return AntivirusProcessRows;
    case SignatureTable::Antispyware: return AntispywareProcessRows;
    case SignatureTable::Company: return VendorCompanyRows;
    case SignatureTable::Service: return ServiceNameRows;
    }
    // Reached only for a value outside the enum.
    return 0;
}

void CSignatureTables::Append(SignatureTable table, SignatureRow row)
{
    // Repeats are not checked here; BuildSignatureTables filters them before appending.
    m_rows[static_cast<std::size_t>(table)].push_back(std::move(row));
}
