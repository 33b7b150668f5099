// SPDX-License-Identifier: GPL-2.0-or-later
#include "recognition/RecognitionTables.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Spot checks of rows whose place or text the report relies on.
TEST(RecognitionTables, RowsStandWhereTheReportExpectsThem)
{
    // Each check pins a row's index together with its text, so inserting, removing or reordering
    // rows ahead of any of these places fails here; the matching tests also expect firewall row 31
    // to be hit by a path under a folder named after this program.
    EXPECT_EQ(FirewallProcessTable[0].fragment, L"vsmon.exe");
    EXPECT_EQ(FirewallProcessTable[0].label, L"ZoneAlarm");
    EXPECT_EQ(FirewallProcessTable[15].fragment, L"nSvcAppFlt.exe");
    // The same label text is expected when every matching row counts for the Fort Firewall path,
    // so changing it breaks that expectation as well.
    EXPECT_EQ(FirewallProcessTable[20].label, L"PCSecurityShield/BitGuard Personal Firewall");
    EXPECT_EQ(FirewallProcessTable[31].fragment, L"kestrove");
    EXPECT_EQ(FirewallProcessTable[31].label, L"this program (test only)");
    EXPECT_EQ(AntivirusProcessTable[8].fragment, L"ScanningProcess.exe");
    EXPECT_EQ(AntivirusProcessTable[11].label, L"Eset NOD32");
    EXPECT_EQ(AntispywareProcessTable[0].label, L"SpyBot S'n'D/Safer Networking Limited");
    EXPECT_EQ(AntispywareProcessTable[6].fragment, L"AOLSP Scheduler.exe");
    EXPECT_EQ(AntispywareProcessTable[8].label, L"Webroot Software, Inc.");
    // Company rows hold a company text and an optional alias; this row is one of the four that the
    // alias test below requires to have one.
    EXPECT_EQ(VendorCompanyTable[6].company, L"GRISOFT");
    EXPECT_EQ(VendorCompanyTable[6].alias, L"AVG");
    EXPECT_EQ(VendorCompanyTable[16].company, L"Tall Emu");
    EXPECT_EQ(VendorCompanyTable[16].alias, L"Online Armor");
    EXPECT_EQ(ServiceNameTable[0].fragment, L"OfficeScanNT");
    EXPECT_EQ(ServiceNameTable[8].fragment, L"avipbb");
    EXPECT_EQ(ServiceNameTable[8].vendor, L"Avira");
}

// The two rows share fragment and label, and the matching tests expect both to count as a tie, in
// this order, for that program name.
TEST(RecognitionTables, AntispywareTableRepeatsTheDefenderRow)
{
    EXPECT_EQ(AntispywareProcessTable[2].fragment, L"msascui.exe");
    EXPECT_EQ(AntispywareProcessTable[4].fragment, L"msascui.exe");
    EXPECT_EQ(AntispywareProcessTable[2].label, AntispywareProcessTable[4].label);
}

TEST(RecognitionTables, OnlyGrisoftAlwilEsetAndTallEmuHaveAnAlias)
{
    // Row indexes are gathered into a set, so the comparison checks which rows carry an alias and
    // not only how many.
    std::set<std::size_t> withAlias;
    for (std::size_t row = 0; row < VendorCompanyTable.size(); ++row) {
        if (!VendorCompanyTable[row].alias.empty()) {
            withAlias.insert(row);
        }
    }
    EXPECT_EQ(withAlias, (std::set<std::size_t>{6, 8, 15, 16}));
}

// Lower-casing is ASCII-only, so every fragment and label must be plain ASCII, and
// no fragment may be empty (it would match every name).
TEST(RecognitionTables, EveryTextIsNonEmptyAscii)
{
    // Each text must be non-empty, and each character must lie from 0x20 through 0x7E, which
    // excludes control characters as well as anything beyond ASCII.
    auto check = [](std::wstring_view text) {
        EXPECT_FALSE(text.empty());
        for (wchar_t c : text) {
            EXPECT_TRUE(c >= 0x20 && c < 0x7F) << std::string(text.begin(), text.end());
        }
    };
    for (const auto& row : FirewallProcessTable) { check(row.fragment); check(row.label); }
    for (const auto& row : AntivirusProcessTable) { check(row.fragment); check(row.label); }
    for (const auto& row : AntispywareProcessTable) { check(row.fragment); check(row.label); }
    // Only the company column is checked, because an empty alias is how a row says it has none.
    for (const auto& row : VendorCompanyTable) { check(row.company); }
    for (const auto& row : ServiceNameTable) { check(row.fragment); check(row.vendor); }
}

}  // namespace
