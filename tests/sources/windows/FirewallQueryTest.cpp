// SPDX-License-Identifier: GPL-2.0-or-later
#include "sources/windows/FirewallQuery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fake/FirewallObjects.h"
#include "platform/fake/FakeSystem.h"

namespace {

using Calls = std::vector<std::string>;

// Members are built in declaration order, so m_system exists before m_scope binds it and before
// m_firewall takes a reference into it. For the length of each test, the system calls made by the
// query go to this fake.
class FirewallQueryTest : public testing::Test {
protected:
    // Uses the overload without a failure out-parameter; tests that check the reported HRESULT
    // call QueryFirewallState directly.
    int Query() { return QueryFirewallState(m_messages); }

    sys::CFakeSystem m_system;
    sys::CScopedSystem m_scope{m_system};
    sys::CFakeFirewall& m_firewall = m_system.Firewall();
    std::ostringstream m_messages;
};

struct EnabledCase {
    VARIANT_BOOL value;
    int expected;
};

TEST_F(FirewallQueryTest, AnyNonZeroEnabledValueIsOn)
{
    // VARIANT_TRUE is -1, but 1, 0x0100 and the lone sign bit 0x8000 must also read as on. The
    // query therefore has to test for nonzero rather than compare with VARIANT_TRUE; only
    // VARIANT_FALSE gives 0.
    const EnabledCase cases[] = {
        {VARIANT_TRUE, 1}, {1, 1}, {0x0100, 1}, {static_cast<VARIANT_BOOL>(0x8000), 1}, {VARIANT_FALSE, 0},
    };
    for (const EnabledCase& c : cases) {
        // Each value gets its own fake system and scope, so the live-object and apartment counts
        // start from zero for every case instead of carrying over from the fixture.
        sys::CFakeSystem system;
        sys::CScopedSystem scope(system);
        system.Firewall().SetEnabledValue(c.value);
        std::ostringstream messages;
        EXPECT_EQ(QueryFirewallState(messages), c.expected) << c.value;
        EXPECT_EQ(messages.str(), "");
        EXPECT_EQ(system.Firewall().LiveObjects(), 0);
        EXPECT_EQ(system.Firewall().ApartmentDepth(), 0);
    }
}

TEST_F(FirewallQueryTest, CallsInOrderAndReleasesProfilePolicyManager)
{
    // Starting from E_FAIL proves the query writes S_OK on success rather than leaving the
    // out-parameter untouched.
    HRESULT failure = E_FAIL;
    EXPECT_EQ(QueryFirewallState(m_messages, &failure), 1);
    EXPECT_EQ(failure, S_OK);
    // Objects are released in the reverse of the order they were obtained: profile, then policy,
    // then manager. CoUninitialize comes only after all three are gone.
    const Calls expected = {
        "CoInitialize",
        "CoCreateInstance",
        "INetFwMgr::get_LocalPolicy",
        "INetFwPolicy::get_CurrentProfile",
        "INetFwProfile::get_FirewallEnabled",
        "INetFwProfile::Release",
        "INetFwPolicy::Release",
        "INetFwMgr::Release",
        "CoUninitialize",
    };
    EXPECT_EQ(m_firewall.Calls(), expected);
    EXPECT_EQ(m_firewall.LiveObjects(), 0);
    EXPECT_EQ(m_firewall.ApartmentDepth(), 0);
    EXPECT_EQ(m_firewall.UnbalancedUninitializes(), 0);
}

// Which step fails, with what code, and what the query must then do.
struct FailureCase {
    const char* step;
    HRESULT code;
    std::string message;
    Calls calls;
};

TEST_F(FirewallQueryTest, EachFailingStepGivesMinusOneReleasesAndUninitializes)
{
    // Each case fails one step. Only the objects obtained before that step are released, in
    // reverse order, and CoUninitialize still closes the sequence. Messages print the step name
    // and the code as 0x plus lowercase hex. A failing get_FirewallEnabled still returns -1 and
    // reports E_FAIL, but prints nothing.
    const FailureCase cases[] = {
        {"create", REGDB_E_CLASSNOTREG, "CoCreateInstance failed: 0x80040154\n",
         {"CoInitialize", "CoCreateInstance", "CoUninitialize"}},
        {"policy", E_ACCESSDENIED, "get_LocalPolicy failed: 0x80070005\n",
         {"CoInitialize", "CoCreateInstance", "INetFwMgr::get_LocalPolicy", "INetFwMgr::Release", "CoUninitialize"}},
        {"profile", static_cast<HRESULT>(0x800706BAu), "get_CurrentProfile failed: 0x800706ba\n",
         {"CoInitialize", "CoCreateInstance", "INetFwMgr::get_LocalPolicy", "INetFwPolicy::get_CurrentProfile",
          "INetFwPolicy::Release", "INetFwMgr::Release", "CoUninitialize"}},
        {"enabled", E_FAIL, "",
         {"CoInitialize", "CoCreateInstance", "INetFwMgr::get_LocalPolicy", "INetFwPolicy::get_CurrentProfile",
          "INetFwProfile::get_FirewallEnabled", "INetFwProfile::Release", "INetFwPolicy::Release",
          "INetFwMgr::Release", "CoUninitialize"}},
    };
    for (const FailureCase& c : cases) {
        sys::CFakeSystem system;
        sys::CScopedSystem scope(system);
        sys::CFakeFirewall& firewall = system.Firewall();
        const std::string step = c.step;
        // The step is chosen by its string; any name other than create, policy or profile falls
        // through to get_FirewallEnabled.
        if (step == "create") {
            firewall.SetCreateResult(c.code);
        } else if (step == "policy") {
            firewall.SetLocalPolicyResult(c.code);
        } else if (step == "profile") {
            firewall.SetCurrentProfileResult(c.code);
        } else {
            firewall.SetFirewallEnabledResult(c.code);
        }
        std::ostringstream messages;
        // Starting from S_OK makes the equality with c.code below prove that the failure code was
        // written.
        HRESULT failure = S_OK;
        EXPECT_EQ(QueryFirewallState(messages, &failure), -1) << step;
        EXPECT_EQ(failure, c.code) << step;
        EXPECT_EQ(messages.str(), c.message) << step;
        EXPECT_EQ(firewall.Calls(), c.calls) << step;
        EXPECT_EQ(firewall.LiveObjects(), 0) << step;
        EXPECT_EQ(firewall.ApartmentDepth(), 0) << step;
    }
}

TEST_F(FirewallQueryTest, SmallFailureCodesKeepEightDigits)
{
    // The zeros inside 0x8000000A must appear in the message, which keeps the hex code at exactly
    // eight digits.
    m_firewall.SetCreateResult(static_cast<HRESULT>(0x8000000Au));
    EXPECT_EQ(Query(), -1);
    EXPECT_EQ(m_messages.str(), "CoCreateInstance failed: 0x8000000a\n");
}

TEST_F(FirewallQueryTest, ComAlreadyInitialisedIsLeftAsFound)
{
    // The test enters the apartment first, so the query's own CoInitialize nests inside it. The
    // query issues exactly one CoUninitialize, depth falls back to 1, and the test then balances
    // its own call at 139.
    ASSERT_EQ(sys::CoInitialize(nullptr), S_OK);
    m_firewall.SetEnabledValue(VARIANT_FALSE);

    EXPECT_EQ(Query(), 0);

    EXPECT_EQ(m_firewall.ApartmentDepth(), 1);
    EXPECT_EQ(m_firewall.UnbalancedUninitializes(), 0);
    const Calls& calls = m_firewall.Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "CoUninitialize"), 1);
    sys::CoUninitialize();
    EXPECT_EQ(m_firewall.ApartmentDepth(), 0);
}

TEST_F(FirewallQueryTest, FailedInitialisationCreatesNothingAndDoesNotUninitialise)
{
    // When CoInitialize fails with RPC_E_CHANGED_MODE, the query returns -1 and reports that code.
    // It creates nothing, prints nothing, and does not call CoUninitialize for the failed
    // initialisation.
    m_firewall.FailInitialize(RPC_E_CHANGED_MODE);
    HRESULT failure = S_OK;
    EXPECT_EQ(QueryFirewallState(m_messages, &failure), -1);
    EXPECT_EQ(failure, RPC_E_CHANGED_MODE);
    EXPECT_EQ(m_firewall.Calls(), Calls{"CoInitialize"});
    EXPECT_EQ(m_messages.str(), "");
}

TEST_F(FirewallQueryTest, TwoQueriesAreIndependent)
{
    // The second query sees the changed enabled value, so nothing from the first query is cached.
    EXPECT_EQ(Query(), 1);
    m_firewall.SetEnabledValue(VARIANT_FALSE);
    EXPECT_EQ(Query(), 0);
    EXPECT_EQ(m_firewall.LiveObjects(), 0);
    EXPECT_EQ(m_firewall.ApartmentDepth(), 0);
}

// A manager that claims success but hands out no policy: the query must not call
// through an empty pointer.
class CEmptyPolicySystem : public sys::CFakeSystem {
public:
    // Ignores the class, interface and context arguments and returns S_OK with a fresh
    // CEmptyManager through the void pointer, cast to INetFwMgr.
    HRESULT CoCreateInstance(REFCLSID, LPUNKNOWN, DWORD, REFIID, LPVOID* object) override
    {
        *object = static_cast<INetFwMgr*>(new CEmptyManager);
        return S_OK;
    }

private:
    class CEmptyManager : public sys::CNetFwMgrObject {
    public:
        // Reports success while handing back a null policy.
        HRESULT STDMETHODCALLTYPE get_LocalPolicy(INetFwPolicy** policy) override
        {
            *policy = nullptr;
            return S_OK;
        }
    };
};

TEST(FirewallQueryUntrusted, SuccessWithoutAnInterfaceIsAFailure)
{
    CEmptyPolicySystem system;
    sys::CScopedSystem scope(system);
    std::ostringstream messages;
    // A null policy under S_OK is treated as a get_LocalPolicy failure: the query returns -1,
    // prints a code, and leaves the apartment balanced.
    EXPECT_EQ(QueryFirewallState(messages), -1);
    EXPECT_EQ(messages.str(), "get_LocalPolicy failed: 0x80004003\n");
    EXPECT_EQ(system.Firewall().ApartmentDepth(), 0);
}

}  // namespace
