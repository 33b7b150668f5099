// SPDX-License-Identifier: GPL-2.0-or-later
// The rows of today's products: where they stand, how each match kind reads a name,
// and that every row finds its own product and nothing else does.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "text/Utf8.h"
#include "recognition/Matching.h"
#include "recognition/SignatureTables.h"

namespace {

// The tables a listing recognises with: the given rows, then today's products.
const CSignatureTables& Tables()
{
    static const CSignatureTables tables = CSignatureTables::BuiltIn();
    return tables;
}


using PT = ProcessTable;
using ST = SignatureTable;

std::string Narrow(std::wstring_view text)
{
    return sys::WideToUtf8(text);
}

// The row of a table whose fragment is this one.
std::size_t RowOf(ST table, std::wstring_view fragment)
{
    const auto& rows = Tables().Rows(table);
    for (std::size_t row = 0; row < rows.size(); ++row) {
        if (rows[row].fragment == fragment) {
            return row;
        }
    }
    ADD_FAILURE() << "no row " << Narrow(fragment);
    return 0;
}

class AppendedRows : public ::testing::Test {};

TEST_F(AppendedRows, GivenRowsLeadEveryTableUnchangedAndTheNewOnesFollow)
{
    const CSignatureTables given = CSignatureTables::GivenOnly();
    const CSignatureTables& builtIn = Tables();
    for (ST table : {ST::Firewall, ST::Antivirus, ST::Antispyware, ST::Company, ST::Service}) {
        const auto& old = given.Rows(table);
        const auto& now = builtIn.Rows(table);
        ASSERT_EQ(old.size(), CSignatureTables::GivenRows(table));
        ASSERT_GT(now.size(), old.size());
        for (std::size_t row = 0; row < old.size(); ++row) {
            EXPECT_EQ(now[row].fragment, old[row].fragment);
            EXPECT_EQ(now[row].label, old[row].label);
            EXPECT_EQ(now[row].kind, MatchKind::Substring);
        }
    }
    EXPECT_EQ(builtIn.Rows(ST::Firewall)[31].fragment, L"kestrove");
    EXPECT_EQ(builtIn.Rows(ST::Service)[8].fragment, L"avipbb");
}

TEST_F(AppendedRows, EveryTextIsAsciiAndOnlyCompanyAliasesMayBeEmpty)
{
    for (const AppendedRow& row : AppendedRecognitionRows) {
        EXPECT_FALSE(row.fragment.empty());
        EXPECT_TRUE(row.table == ST::Company || !row.label.empty()) << Narrow(row.fragment);
        for (std::wstring_view text : {row.fragment, row.label}) {
            for (wchar_t c : text) {
                EXPECT_TRUE(c >= 0x20 && c < 0x7F) << Narrow(text);
            }
        }
    }
}

// A name each process row must find, as a live or emulated listing shows it.
std::wstring SampleName(const AppendedRow& row)
{
    switch (row.kind) {
    case MatchKind::Substring: return L"C:\\Program Files\\Vendor\\" + std::wstring(row.fragment);
    case MatchKind::WholeName: return L"/opt/vendor/bin/" + std::wstring(row.fragment);
    case MatchKind::Prefix: return L"/opt/vendor/bin/" + std::wstring(row.fragment) + L"x";
    }
    return {};
}

ST TableOf(PT table)
{
    return table == PT::Firewall ? ST::Firewall : table == PT::Antivirus ? ST::Antivirus : ST::Antispyware;
}

// No row hides behind another and no product is counted twice: the sample of each
// row comes out as that row alone, also where it holds a given row's fragment
// (fortfirewall.exe holds firewall.exe, FireEye holds eEye).
TEST_F(AppendedRows, EachRowFindsItsOwnProductAndNoOtherRowDoes)
{
    for (const AppendedRow& row : AppendedRecognitionRows) {
        SCOPED_TRACE(Narrow(row.fragment));
        const std::size_t expected = RowOf(row.table, row.fragment);
        RecognitionCounters counters(Tables());
        if (row.table == ST::Company) {
            EXPECT_TRUE(MatchCompany(Tables(), std::wstring(row.fragment) + L", Inc.", counters));
            for (std::size_t r = 0; r < counters.company.size(); ++r) {
                EXPECT_EQ(counters.company[r], r == expected ? 1 : 0) << "row " << r;
            }
        } else if (row.table == ST::Service) {
            // Whole-name rows by the unit or key name, the others by the display name.
            const std::wstring fragment(row.fragment);
            const auto match = row.kind == MatchKind::WholeName
                                   ? MatchService(Tables(), L"Some product", fragment + L".service", counters)
                                   : MatchService(Tables(), row.kind == MatchKind::Prefix ? fragment + L"21.3" : fragment,
                                                  L"", counters);
            ASSERT_TRUE(match.has_value());
            EXPECT_EQ(match->row, expected);
            EXPECT_EQ(match->column, ServiceColumn::Fragment);
            EXPECT_EQ(match->vendor, row.label);
            EXPECT_EQ(counters.serviceFragment[expected], 1);
        } else {
            const auto matches = MatchProcessName(Tables(), SampleName(row), false, counters);
            ASSERT_EQ(matches.size(), 1u);
            EXPECT_EQ(TableOf(matches[0].table), row.table);
            EXPECT_EQ(matches[0].row, expected);
            EXPECT_EQ(ProcessMatchLabel(Tables(), matches[0]), row.label);
        }
    }
}

struct ProcessCase {
    const wchar_t* name;
    std::optional<const wchar_t*> fragment;  // the one row expected, if any
};

TEST_F(AppendedRows, MatchKindsReadProcessNamesAsDocumented)
{
    const ProcessCase cases[] = {
        // Whole name: the base name of a Linux or Windows path, case ignored.
        {L"/usr/sbin/clamd", L"clamd"},
        {L"clamd", L"clamd"},
        {L"C:\\ClamAV\\CLAMD", L"clamd"},
        {L"/usr/bin/clamdscan", std::nullopt},
        {L"/usr/lib/python3/dist-packages/pyclamd", std::nullopt},
        {L"/opt/clamd/bin/helper", std::nullopt},
        // A row without ".exe" does not take the Windows program of that name.
        {L"C:\\Program Files\\ClamAV\\clamd.exe", std::nullopt},
        // An upgraded daemon that runs on from its replaced executable.
        {L"/usr/sbin/clamd (deleted)", L"clamd"},
        // Prefix: the kernel's 15 characters and the whole name alike, on either system.
        {L"elastic-endpoin", L"elastic-endpoin"},
        {L"/opt/Elastic/Endpoint/elastic-endpoint", L"elastic-endpoin"},
        {L"C:\\Program Files\\Elastic\\Endpoint\\elastic-endpoint.exe", L"elastic-endpoin"},
        {L"/opt/x/my-elastic-endpoint", std::nullopt},
        {L"/var/ossec/bin/wazuh-modulesd", L"wazuh-"},
        {L"lfd - sleeping", L"lfd - "},
        {L"/usr/sbin/lfd-helper", std::nullopt},
        {L"/opt/sophos-spl/base/bin/sophos_watchdog", L"sophos_"},
        // Substring rows of Windows programs, anywhere in the path, case ignored.
        {L"C:\\Program Files\\ESET\\ESET Security\\EKRN.EXE", L"ekrn.exe"},
        {L"C:\\Windows\\System32\\DataSenseLiveTileTask.exe", std::nullopt},
        {L"C:\\Windows\\System32\\WSReset.exe", std::nullopt},
    };
    for (const ProcessCase& c : cases) {
        RecognitionCounters counters(Tables());
        const auto matches = MatchProcessName(Tables(), c.name, false, counters);
        if (!c.fragment) {
            EXPECT_TRUE(matches.empty()) << Narrow(c.name);
            continue;
        }
        ASSERT_EQ(matches.size(), 1u) << Narrow(c.name);
        EXPECT_EQ(Tables().Rows(TableOf(matches[0].table))[matches[0].row].fragment, *c.fragment)
            << Narrow(c.name);
    }
}

struct ServiceCase {
    const wchar_t* display;
    const wchar_t* serviceName;
    std::optional<const wchar_t*> fragment;
};

TEST_F(AppendedRows, ServiceRowsReadTheDisplayAndShortNamesKeepingCase)
{
    const ServiceCase cases[] = {
        {L"Microsoft Defender Antivirus Service", L"WinDefend", L"WinDefend"},
        {L"CrowdStrike Falcon Sensor Service", L"CSFalconService", L"CSFalconService"},
        {L"Sophos Health Service", L"", L"Sophos "},
        // Whole name: the key, or the unit without ".service"; never inside a name.
        {L"Windows Defender Advanced Threat Protection Service", L"Sense", L"Sense"},
        {L"Sensor Service", L"SensorService", std::nullopt},
        {L"Uncomplicated firewall", L"ufw.service", L"ufw"},
        {L"ufw", L"", L"ufw"},
        {L"Graphical firewall", L"gufw.service", std::nullopt},
        {L"Huge Pages File System", L"dev-hugepages.mount", std::nullopt},
        {L"Wazuh agent", L"wazuh-agent.service", L"wazuh-agent"},
        // Prefix: the Kaspersky service named after its version.
        {L"Kaspersky Anti-Virus Service 21.3", L"AVP21.3", L"AVP"},
        {L"Audio/Video Control", L"BthAvctpSvc", std::nullopt},
        // Case is kept, as in the given rows.
        {L"windefend", L"", std::nullopt},
        {L"Team speak", L"teamspeak-server.service", std::nullopt},
    };
    for (const ServiceCase& c : cases) {
        RecognitionCounters counters(Tables());
        const auto match = MatchService(Tables(), c.display, c.serviceName, counters);
        if (!c.fragment) {
            EXPECT_FALSE(match.has_value()) << Narrow(c.display);
            continue;
        }
        ASSERT_TRUE(match.has_value()) << Narrow(c.display);
        EXPECT_EQ(Tables().Rows(ST::Service)[match->row].fragment, *c.fragment) << Narrow(c.display);
    }
}

// The labels of appended rows are no fragments: "ESET" would match WSReset.exe and
// factory-reset.target, "Elastic" elasticsearch.
TEST_F(AppendedRows, AppendedVendorLabelsAreNoFragments)
{
    for (const wchar_t* name : {L"factory-reset.target", L"WSReset.exe", L"elasticsearch.service", L"Malwarebytes"}) {
        RecognitionCounters counters(Tables());
        EXPECT_FALSE(MatchService(Tables(), name, name, counters).has_value()) << Narrow(name);
    }
}

// A given row that is the most specific match takes the service and counts it there
// only, as before; an appended row does not count beside it.
TEST_F(AppendedRows, GivenServiceRowsAreTestedFirst)
{
    RecognitionCounters counters(Tables());
    const auto match = MatchService(Tables(), L"AVG Antivirus", L"AVG Antivirus", counters);
    ASSERT_TRUE(match.has_value());
    EXPECT_EQ(match->row, 4u);
    EXPECT_EQ(match->vendor, L"AVG");
    // Short names are for the appended rows only: a given fragment in it is not enough.
    EXPECT_FALSE(MatchService(Tables(), L"Some service", L"NortonSecurity", counters).has_value());
}

TEST(SignatureTables, TheGivenOnlySetRecognisesNoneOfTodaysProducts)
{
    const std::size_t builtIn = Tables().Rows(ST::Antivirus).size();
    EXPECT_GT(builtIn, AntivirusProcessRows);
    const CSignatureTables given = CSignatureTables::GivenOnly();
    EXPECT_EQ(given.Rows(ST::Antivirus).size(), AntivirusProcessRows);
    RecognitionCounters counters(given);
    EXPECT_EQ(counters.antivirus.size(), AntivirusProcessRows);
    EXPECT_TRUE(MatchProcessName(given, L"/usr/sbin/clamd", false, counters).empty());
    EXPECT_FALSE(MatchProcessName(Tables(), L"/usr/sbin/clamd", false, counters).empty());
}

}  // namespace
