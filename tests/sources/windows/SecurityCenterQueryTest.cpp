// SPDX-License-Identifier: GPL-2.0-or-later
// Security Center through the fake: recorded product states decoded, the kinds in
// their order, a system without Security Center giving nothing, and Defender's own
// status (recorded values) where the Security Center is absent.
#include "sources/windows/SecurityCenterQuery.h"

#include <gtest/gtest.h>

#include "platform/fake/FakeSystem.h"

namespace {

using Kind = sys::SecurityProductKind;

// Neighbouring cases differ in one hex digit, for example 0x061100 against 0x061110 and against
// 0x060100. This checks that the on flag and the up-to-date flag are read independently of each
// other and of the product kind.
TEST(DecodeProductState, RecordedStatesReadAsOnOffAndUpToDateOrNot)
{
    const struct {
        DWORD state;
        bool on;
        bool upToDate;
    } cases[] = {
        {397568, true, true},    // 0x061100: Microsoft Defender Antivirus, running
        {393472, false, true},   // 0x060100: Microsoft Defender when another antivirus took over
        {397584, true, false},   // 0x061110: running, definitions out of date
        {393488, false, false},  // 0x060110
        {266240, true, true},    // 0x041000: a third-party antivirus
        {262144, false, true},   // 0x040000
        {266256, true, false},   // 0x041010
        {331776, true, true},    // 0x051000: a suite registered as antivirus and firewall
        {69632, true, true},     // 0x011000: a firewall, on
        {65536, false, true},    // 0x010000: a firewall, off
    };
    for (const auto& c : cases) {
        const ProductState state = DecodeProductState(c.state);
        // The decimal state is streamed so that a failing case names itself.
        EXPECT_EQ(state.on, c.on) << c.state;
        EXPECT_EQ(state.upToDate, c.upToDate) << c.state;
    }
}

TEST(QueryRegisteredProducts, AntivirusThenAntispywareThenFirewallsInTheSystemsOrder)
{
    sys::CFakeSystem system;
    const sys::CScopedSystem scope(system);
    // Products are set in the order firewall, antivirus, antispyware. The query still asks
    // antivirus, antispyware, firewall and returns products in that order, keeping the system's
    // order within a kind, so ESET comes before Defender. The empty antispyware list contributes
    // nothing, which leaves three products.
    system.SecurityCenter().SetProducts(
        Kind::Firewall, {{L"ESET Firewall", 266240, L"C:\\Program Files\\ESET\\ESET Security\\ecmds.exe"}});
    system.SecurityCenter().SetProducts(
        Kind::Antivirus, {{L"ESET Security", 266240, L"C:\\Program Files\\ESET\\ESET Security\\ecmds.exe"},
                          {L"Microsoft Defender Antivirus", 393472, L"windowsdefender://"}});
    system.SecurityCenter().SetProducts(Kind::Antispyware, {});

    const std::vector<SecurityCenterProduct> products = QueryRegisteredProducts();
    ASSERT_EQ(products.size(), 3u);
    EXPECT_EQ(products[0].kind, Kind::Antivirus);
    EXPECT_EQ(products[0].displayName, L"ESET Security");
    EXPECT_TRUE(products[0].state.on);
    EXPECT_EQ(products[1].displayName, L"Microsoft Defender Antivirus");
    EXPECT_FALSE(products[1].state.on);
    EXPECT_EQ(products[2].kind, Kind::Firewall);
    EXPECT_EQ(system.SecurityCenter().Queries(),
              (std::vector<Kind>{Kind::Antivirus, Kind::Antispyware, Kind::Firewall}));
}

TEST(QueryRegisteredProducts, NoSecurityCenterGivesNothing)
{
    // With no products set, the fake returns nothing for each kind, yet all three kinds are still
    // asked before the empty result is returned.
    sys::CFakeSystem system;
    const sys::CScopedSystem scope(system);
    EXPECT_TRUE(QueryRegisteredProducts().empty());
    EXPECT_EQ(system.SecurityCenter().Queries().size(), 3u);

    // The system interface's own default, as every system but Windows keeps it.
    sys::CSystem bare;
    const sys::CScopedSystem bareScope(bare);
    // Seeded with a stale entry to show that the bare interface returns false and also empties the
    // output, so a caller never sees old data.
    std::vector<sys::SecurityProduct> products{{L"stale", 1, L""}};
    EXPECT_FALSE(sys::QuerySecurityProducts(Kind::Antivirus, products));
    EXPECT_TRUE(products.empty());
    EXPECT_TRUE(QueryRegisteredProducts().empty());
}

struct DefenderCase {
    const char* what;
    sys::DefenderStatus status;
    bool on;
    bool upToDate;
};

TEST(QueryRegisteredProducts, WithoutSecurityCenterDefenderTellsItsOwnStatus)
{
    // The on state follows the status's first field, not real-time protection. The case with
    // real-time protection off stays on, and the case with it unknown is on too. Signatures count
    // as up to date for ages 0 through 7 and not for 8, for 65535, or when the age is not given.
    // The disabled antivirus, one day old, is off but up to date.
    const DefenderCase cases[] = {
        {"enabled, fresh signatures", {true, true, 0u}, true, true},
        {"a week old", {true, true, 7u}, true, true},
        {"eight days old", {true, false, 8u}, true, false},
        {"never updated", {true, true, 65535u}, true, false},
        {"age not told", {true, true, std::nullopt}, true, false},
        {"antivirus disabled", {false, false, 1u}, false, true},
        {"real-time state not told", {true, std::nullopt, 2u}, true, true},
    };
    for (const DefenderCase& c : cases) {
        SCOPED_TRACE(c.what);
        sys::CFakeSystem system;
        const sys::CScopedSystem scope(system);
        system.SecurityCenter().SetDefenderStatus(c.status);

        const std::vector<SecurityCenterProduct> products = QueryRegisteredProducts();
        ASSERT_EQ(products.size(), 1u);
        EXPECT_EQ(products[0].kind, Kind::Antivirus);
        EXPECT_EQ(products[0].displayName, L"Microsoft Defender Antivirus");
        EXPECT_EQ(products[0].state.on, c.on);
        EXPECT_EQ(products[0].state.upToDate, c.upToDate);
        // Real-time protection and signature age are carried through unchanged, including an
        // absent value staying absent.
        EXPECT_EQ(products[0].realTimeProtection, c.status.realTimeProtectionEnabled);
        EXPECT_EQ(products[0].signatureAgeDays.has_value(), c.status.antivirusSignatureAgeDays.has_value());
        if (c.status.antivirusSignatureAgeDays) {
            EXPECT_EQ(*products[0].signatureAgeDays, *c.status.antivirusSignatureAgeDays);
        }
        // Defender is asked exactly once per query when the Security Center gives nothing.
        EXPECT_EQ(system.SecurityCenter().DefenderQueries(), 1);
    }
}

TEST(QueryRegisteredProducts, DefenderIsNotAskedWhereTheSecurityCenterIsThere)
{
    // Answered, with no antivirus registered: Defender's own status is not a product
    // the Security Center left out.
    {
        sys::CFakeSystem system;
        const sys::CScopedSystem scope(system);
        // Defender would answer, but a registered firewall means the Security Center is present.
        // The result holds only the firewall, with no Defender fields, and neither the absence
        // check nor Defender is consulted.
        system.SecurityCenter().SetDefenderStatus({true, true, 0u});
        system.SecurityCenter().SetProducts(Kind::Firewall, {{L"Windows Firewall", 0x11000, L""}});
        const std::vector<SecurityCenterProduct> products = QueryRegisteredProducts();
        ASSERT_EQ(products.size(), 1u);
        EXPECT_EQ(products[0].displayName, L"Windows Firewall");
        EXPECT_FALSE(products[0].realTimeProtection.has_value());
        EXPECT_EQ(system.SecurityCenter().AbsenceQueries(), 0);
        EXPECT_EQ(system.SecurityCenter().DefenderQueries(), 0);
    }
    // There, but every query failed: no reason to think this is a server.
    {
        sys::CFakeSystem system;
        const sys::CScopedSystem scope(system);
        system.SecurityCenter().SetDefenderStatus({true, true, 0u});
        // No products were returned, so absence is checked once. The namespace is reported
        // present, so Defender is not asked and the result stays empty.
        system.SecurityCenter().SetNamespacePresent(true);
        EXPECT_TRUE(QueryRegisteredProducts().empty());
        EXPECT_EQ(system.SecurityCenter().AbsenceQueries(), 1);
        EXPECT_EQ(system.SecurityCenter().DefenderQueries(), 0);
    }
}

TEST(QueryRegisteredProducts, NeitherSecurityCenterNorDefenderGivesNothing)
{
    sys::CFakeSystem system;
    const sys::CScopedSystem scope(system);
    // The fake's defaults give neither products nor a Defender status. Defender is asked once and
    // nothing is produced.
    EXPECT_TRUE(QueryRegisteredProducts().empty());
    EXPECT_EQ(system.SecurityCenter().DefenderQueries(), 1);

    sys::CSystem bare;
    const sys::CScopedSystem bareScope(bare);
    // Prefilled values show that on the bare interface QueryDefenderStatus returns false and
    // leaves its argument as it was, unlike QuerySecurityProducts, which clears it.
    sys::DefenderStatus status{true, true, 3u};
    EXPECT_TRUE(sys::SecurityCenterAbsent());
    EXPECT_FALSE(sys::QueryDefenderStatus(status));
    EXPECT_EQ(status.antivirusSignatureAgeDays, std::optional<DWORD>(3u)) << "untouched";
}

}  // namespace
