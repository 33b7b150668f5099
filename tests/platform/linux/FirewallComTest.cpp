// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>

#include "platform/System.h"
#include "platform/linux/LinuxFirewall.h"
#include "sources/windows/FirewallQuery.h"

namespace {

// The Linux COM calls over a ruleset the test gives.
class CRulesetSystem : public sys::CSystem {
public:
    // The ruleset read is captured by value, so every read of the ruleset returns the same
    // outcome.
    explicit CRulesetSystem(sys::RulesetRead read) : m_firewall([read] { return read; }) {}
    // With a legacy filter table as legacy gives it; counts the reads of that table.
    CRulesetSystem(sys::RulesetRead read, sys::LegacyRead legacy)
        : m_firewall([read] { return read; },
                     [this, legacy] {
                         // legacyReads counts each call of the legacy reader, so a test can see
                         // whether the legacy table was consulted at all.
                         ++legacyReads;
                         return legacy;
                     })
    {
    }

    // These overrides send the COM calls and the firewall name to the CLinuxFirewall; every other
    // call stays with the CSystem base.
    HRESULT CoInitialize(LPVOID reserved) override { return m_firewall.CoInitialize(reserved); }
    HRESULT CoCreateInstance(REFCLSID classId, LPUNKNOWN outer, DWORD context, REFIID riid, LPVOID* object) override
    {
        return m_firewall.CoCreateInstance(classId, outer, context, riid, object);
    }
    void CoUninitialize() override { m_firewall.CoUninitialize(); }
    sys::FirewallName CheckedFirewall() override { return m_firewall.CheckedFirewall(); }

    int legacyReads = 0;

private:
    sys::CLinuxFirewall m_firewall;
};

// One input chain with a drop policy: the ruleset filters, which gives state 1.
const char* const kDropPolicy = R"({"nftables": [{"chain": {"family": "inet", "table": "t", "name": "in",
    "type": "filter", "hook": "input", "prio": 0, "policy": "drop"}}]})";
// Only metainfo and no chains: nothing filters, which gives state 0.
const char* const kNothing = R"({"nftables": [{"metainfo": {"version": "1.0.6"}}]})";

struct ReadCase {
    const char* what;
    sys::RulesetRead read;
    // The state is 1 for filtered, 0 for open and -1 when the policy could not be read, the last
    // one coming with a message.
    int state;
    std::string messages;
};

TEST(FirewallCom, QueryAnswersFromTheRuleset)
{
    using Outcome = sys::RulesetRead::Outcome;
    // A denied read reports 0x80070005 (E_ACCESSDENIED); a failed read and an unparsable listing
    // both report 0x80004005 (E_FAIL).
    const ReadCase cases[] = {
        {"filtered", {Outcome::Read, kDropPolicy}, 1, ""},
        {"open", {Outcome::Read, kNothing}, 0, ""},
        {"not allowed to read", {Outcome::AccessDenied, ""}, -1, "get_LocalPolicy failed: 0x80070005\n"},
        {"could not read", {Outcome::Failed, ""}, -1, "get_LocalPolicy failed: 0x80004005\n"},
        {"unreadable listing", {Outcome::Read, "{\"nftables\": "}, -1, "get_LocalPolicy failed: 0x80004005\n"},
    };
    for (const ReadCase& c : cases) {
        CRulesetSystem system(c.read);
        sys::CScopedSystem scope(system);
        std::ostringstream messages;
        // QueryFirewallState goes through the COM calls, which this system routes to the firewall
        // over the given ruleset.
        EXPECT_EQ(QueryFirewallState(messages), c.state) << c.what;
        EXPECT_EQ(messages.str(), c.messages) << c.what;
    }
}

TEST(FirewallCom, EitherFilterTurnsTheStateOnAndTheDecidingOneIsNamed)
{
    using Nft = sys::RulesetRead::Outcome;
    using Legacy = sys::LegacyRead::Outcome;
    const sys::RulesetRead dropping{Nft::Read, kDropPolicy};
    const sys::RulesetRead open{Nft::Read, kNothing};
    const sys::RulesetRead denied{Nft::AccessDenied, ""};
    const sys::RulesetRead failed{Nft::Failed, ""};
    struct Case {
        const char* what;
        sys::RulesetRead nftables;
        sys::LegacyRead legacy;
        int state;
        const wchar_t* name;  // as a sentence begins with it
        int legacyReads;
        std::string messages;
    };
    const wchar_t* const nftables = L"Firewall (nftables)";
    const wchar_t* const legacy = L"Firewall (iptables-legacy)";
    // From the cases: nftables filtering decides without reading the legacy table, otherwise the
    // legacy table is read once; legacy filtering wins even when nftables failed; when neither
    // filters and a read failed, an nftables failure is the one reported and named, and only with
    // nftables open is a legacy failure reported under the legacy name.
    const Case cases[] = {
        {"nftables filters: the legacy table is not read", dropping, {Legacy::Read, true}, 1, nftables, 0, ""},
        {"no legacy table", open, {Legacy::Absent, false}, 0, nftables, 1, ""},
        {"neither filters", open, {Legacy::Read, false}, 0, nftables, 1, ""},
        {"only the legacy table filters", open, {Legacy::Read, true}, 1, legacy, 1, ""},
        {"legacy filters where nftables cannot be read", failed, {Legacy::Read, true}, 1, legacy, 1, ""},
        {"nftables cannot be read and the legacy table does not filter", denied, {Legacy::Read, false}, -1, nftables, 1,
         "get_LocalPolicy failed: 0x80070005\n"},
        {"neither can be read", failed, {Legacy::AccessDenied, false}, -1, nftables, 1,
         "get_LocalPolicy failed: 0x80004005\n"},
        {"nftables open, the legacy table unreadable", open, {Legacy::AccessDenied, false}, -1, legacy, 1,
         "get_LocalPolicy failed: 0x80070005\n"},
        {"nftables open, the legacy table failing", open, {Legacy::Failed, false}, -1, legacy, 1,
         "get_LocalPolicy failed: 0x80004005\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CRulesetSystem system(c.nftables, c.legacy);
        sys::CScopedSystem scope(system);
        std::ostringstream messages;
        EXPECT_EQ(QueryFirewallState(messages), c.state);
        EXPECT_EQ(messages.str(), c.messages);
        // The read count confirms the legacy table is skipped only when nftables alone decides.
        EXPECT_EQ(system.legacyReads, c.legacyReads);
        const sys::FirewallName name = sys::CheckedFirewall();
        EXPECT_EQ(name.atStart, c.name);
        std::wstring inSentence = c.name;
        // The in-sentence name differs from the one at the start only in its lower-case first
        // letter.
        inSentence[0] = L'f';
        EXPECT_EQ(name.inSentence, inSentence);
    }
}

TEST(FirewallCom, TheNameFollowsTheLatestCheck)
{
    // legacyFilters is captured by reference, so changing it alters the next Check.
    bool legacyFilters = true;
    sys::CLinuxFirewall firewall([] { return sys::RulesetRead{sys::RulesetRead::Outcome::Read, kNothing}; },
                                 [&] { return sys::LegacyRead{sys::LegacyRead::Outcome::Read, legacyFilters}; });
    // Before any check the name is the nftables one.
    EXPECT_EQ(firewall.CheckedFirewall().atStart, L"Firewall (nftables)");
    EXPECT_TRUE(firewall.Check().enabled);
    // After a check that the legacy table decided, the name follows it, and it goes back once
    // nftables decides again.
    EXPECT_EQ(firewall.CheckedFirewall().atStart, L"Firewall (iptables-legacy)");
    legacyFilters = false;
    EXPECT_FALSE(firewall.Check().enabled);
    EXPECT_EQ(firewall.CheckedFirewall().atStart, L"Firewall (nftables)");
}

class FirewallComObjects : public testing::Test {
protected:
    // Each test runs inside an apartment on the test thread, and TearDown balances the
    // CoInitialize of SetUp.
    void SetUp() override { ASSERT_EQ(m_firewall.CoInitialize(nullptr), S_OK); }
    void TearDown() override { m_firewall.CoUninitialize(); }

    // The drop policy makes the profile report enabled, as the slot test below expects.
    sys::CLinuxFirewall m_firewall{[] { return sys::RulesetRead{sys::RulesetRead::Outcome::Read, kDropPolicy}; }};
};

TEST_F(FirewallComObjects, CreationChecksClassContextOuterAndInterface)
{
    // The out pointer starts as a non-null marker so the test sees a refused creation clear it to
    // null.
    void* object = reinterpret_cast<void*>(1);
    // An interface ID passed where the class ID belongs is not a registered class.
    EXPECT_EQ(m_firewall.CoCreateInstance(sys::IID_INetFwMgr, nullptr, CLSCTX_INPROC_SERVER, sys::IID_INetFwMgr,
                                          &object),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
    // Only the in-process server context is accepted.
    EXPECT_EQ(m_firewall.CoCreateInstance(sys::CLSID_NetFwMgr, nullptr, CLSCTX_LOCAL_SERVER, sys::IID_INetFwMgr,
                                          &object),
              REGDB_E_CLASSNOTREG);
    // Any non-null outer object is refused, because the manager cannot be aggregated.
    EXPECT_EQ(m_firewall.CoCreateInstance(sys::CLSID_NetFwMgr, reinterpret_cast<LPUNKNOWN>(&object),
                                          CLSCTX_INPROC_SERVER, sys::IID_INetFwMgr, &object),
              CLASS_E_NOAGGREGATION);
    // An interface the manager does not have: the object made for the call goes again.
    EXPECT_EQ(m_firewall.CoCreateInstance(sys::CLSID_NetFwMgr, nullptr, CLSCTX_INPROC_SERVER, sys::IID_INetFwPolicy,
                                          &object),
              E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    // IDispatch is accepted, and its release returning 0 shows the caller held the only reference.
    ASSERT_EQ(m_firewall.CoCreateInstance(sys::CLSID_NetFwMgr, nullptr, CLSCTX_INPROC_SERVER, sys::IID_IDispatch,
                                          &object),
              S_OK);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(static_cast<IDispatch*>(object)->Release(), 0u);
}

TEST_F(FirewallComObjects, TheApartmentBelongsToTheThread)
{
    // A second CoInitialize on the same thread answers S_FALSE and still needs its own
    // CoUninitialize.
    EXPECT_EQ(m_firewall.CoInitialize(nullptr), S_FALSE);
    m_firewall.CoUninitialize();

    // Both start at the opposite of what is expected, so the checks show that the other thread set
    // them.
    HRESULT onOtherThread = S_OK;
    HRESULT initialisedThere = S_FALSE;
    std::thread other([&] {
        void* object = nullptr;
        // The new thread has no apartment yet, so creation is refused there even though the test
        // thread has one.
        onOtherThread = m_firewall.CoCreateInstance(sys::CLSID_NetFwMgr, nullptr, CLSCTX_INPROC_SERVER,
                                                    sys::IID_INetFwMgr, &object);
        // The apartment is per thread, so initialising on the other thread gets S_OK, not S_FALSE.
        initialisedThere = m_firewall.CoInitialize(nullptr);
        m_firewall.CoUninitialize();
    });
    other.join();
    EXPECT_EQ(onOtherThread, CO_E_NOTINITIALIZED);
    EXPECT_EQ(initialisedThere, S_OK);
}

// The operations sit in the tables in their published places: the first after
// IDispatch's (index 7) for get_LocalPolicy and get_CurrentProfile, the second
// (index 8) for get_FirewallEnabled. A call through the raw table shows it.
template <class Function, class Interface>
Function Slot(Interface* object, int index)
{
    // The first pointer-sized word of a COM object points to its function table, which is indexed
    // directly here.
    void** table = *reinterpret_cast<void***>(object);
    return reinterpret_cast<Function>(table[index]);
}

TEST_F(FirewallComObjects, OperationsSitInTheirPublishedPlaces)
{
    void* object = nullptr;
    ASSERT_EQ(m_firewall.CoCreateInstance(sys::CLSID_NetFwMgr, nullptr, CLSCTX_INPROC_SERVER, sys::IID_INetFwMgr,
                                          &object),
              S_OK);
    auto* manager = static_cast<INetFwMgr*>(object);

    INetFwPolicy* policy = nullptr;
    // Slot 7 of the manager is get_LocalPolicy.
    ASSERT_EQ(Slot<HRESULT (*)(INetFwMgr*, INetFwPolicy**)>(manager, 7)(manager, &policy), S_OK);
    ASSERT_NE(policy, nullptr);
    INetFwProfile* profile = nullptr;
    // Slot 7 of the policy is get_CurrentProfile.
    ASSERT_EQ(Slot<HRESULT (*)(INetFwPolicy*, INetFwProfile**)>(policy, 7)(policy, &profile), S_OK);
    ASSERT_NE(profile, nullptr);
    NET_FW_PROFILE_TYPE type = NET_FW_PROFILE_DOMAIN;
    EXPECT_EQ(Slot<HRESULT (*)(INetFwProfile*, NET_FW_PROFILE_TYPE*)>(profile, 7)(profile, &type), S_OK);
    // type started as NET_FW_PROFILE_DOMAIN, so STANDARD shows the call wrote it.
    EXPECT_EQ(type, NET_FW_PROFILE_STANDARD);
    VARIANT_BOOL enabled = VARIANT_FALSE;
    EXPECT_EQ(Slot<HRESULT (*)(INetFwProfile*, VARIANT_BOOL*)>(profile, 8)(profile, &enabled), S_OK);
    EXPECT_EQ(enabled, VARIANT_TRUE);
    // Release is the third entry of every table.
    EXPECT_EQ(Slot<ULONG (*)(IUnknown*)>(profile, 2)(profile), 0u);
    EXPECT_EQ(policy->Release(), 0u);
    EXPECT_EQ(manager->Release(), 0u);
}

}  // namespace
