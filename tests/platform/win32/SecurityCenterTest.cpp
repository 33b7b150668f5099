// SPDX-License-Identifier: GPL-2.0-or-later
// Security Center on the Windows system: the values of a WMI product object, and the
// query of root\SecurityCenter2 through the real COM objects.
#include <gtest/gtest.h>

#include <windows.h>

#include <oleauto.h>
#include <wbemidl.h>

#include <string>
#include <vector>

#include "platform/InterfaceRef.h"
#include "platform/System.h"
#include "platform/win32/ComApartment.h"
#include "platform/win32/ComString.h"
#include "platform/win32/ComVariant.h"
#include "platform/win32/SecurityProductValues.h"
#include "platform/win32/Win32System.h"
#include "sources/windows/SecurityCenterQuery.h"
#include "tests/platform/win32/OpenHandles.h"

namespace {

using Kind = sys::SecurityProductKind;

// A VARIANT holding a string the test owns, cleared with it.
void SetString(sys::CComVariant& variant, const wchar_t* text)
{
    VARIANT* value = variant.Out();
    value->vt = VT_BSTR;
    value->bstrVal = ::SysAllocString(text);
}

void SetI4(sys::CComVariant& variant, LONG number)
{
    VARIANT* value = variant.Out();
    value->vt = VT_I4;
    value->lVal = number;
}

TEST(SecurityProductValues, NameStateAndPathAsWmiHandsThemOut)
{
    sys::CComVariant name;
    sys::CComVariant state;
    sys::CComVariant path;
    SetString(name, L"Windows Defender");
    SetI4(state, 0x61100);
    SetString(path, L"windowsdefender://");
    sys::SecurityProduct product;
    ASSERT_TRUE(sys::SecurityProductOfValues(name.Value(), state.Value(), path.Value(), product));
    EXPECT_EQ(product.displayName, L"Windows Defender");
    EXPECT_EQ(product.productState, 0x61100u);
    EXPECT_EQ(product.pathToSignedProductExe, L"windowsdefender://");

    // A uint32 with its top bit set comes as a negative VT_I4 and keeps its bits.
    SetI4(state, static_cast<LONG>(0x80061000u));
    path.Out()->vt = VT_NULL;
    ASSERT_TRUE(sys::SecurityProductOfValues(name.Value(), state.Value(), path.Value(), product));
    EXPECT_EQ(product.productState, 0x80061000u);
    EXPECT_TRUE(product.pathToSignedProductExe.empty()) << "a null path leaves none from before";
}

TEST(SecurityProductValues, AnObjectWithoutNameOrStateIsNoProduct)
{
    struct Case {
        const char* what;
        VARTYPE nameType;  // VT_BSTR: the text below
        const wchar_t* name;
        VARTYPE stateType;  // VT_I4: 0x1000
    };
    const Case cases[] = {
        {"null name", VT_NULL, nullptr, VT_I4},
        {"empty name", VT_BSTR, L"", VT_I4},
        {"no name", VT_EMPTY, nullptr, VT_I4},
        {"null state", VT_BSTR, L"AV", VT_NULL},
        {"state as a string", VT_BSTR, L"AV", VT_BSTR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sys::CComVariant name;
        sys::CComVariant state;
        const sys::CComVariant path;
        if (c.nameType == VT_BSTR) {
            SetString(name, c.name);
        } else {
            name.Out()->vt = c.nameType;
        }
        if (c.stateType == VT_I4) {
            SetI4(state, 0x1000);
        } else if (c.stateType == VT_BSTR) {
            SetString(state, L"4096");
        } else {
            state.Out()->vt = c.stateType;
        }
        sys::SecurityProduct product{L"before", 7, L"C:\\before.exe"};
        EXPECT_FALSE(sys::SecurityProductOfValues(name.Value(), state.Value(), path.Value(), product));
        EXPECT_EQ(product.displayName, L"before");
        EXPECT_EQ(product.productState, 7u);
    }
}

void SetBool(sys::CComVariant& variant, bool value)
{
    VARIANT* out = variant.Out();
    out->vt = VT_BOOL;
    out->boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
}

// The values of an MSFT_MpComputerStatus object as a Windows Server answers them.
TEST(DefenderStatusValues, RecordedValuesOfTheComputersStatus)
{
    sys::CComVariant enabled;
    sys::CComVariant realTime;
    sys::CComVariant age;
    SetBool(enabled, true);
    SetBool(realTime, false);
    SetI4(age, 2);
    sys::DefenderStatus status;
    ASSERT_TRUE(sys::DefenderStatusOfValues(enabled.Value(), realTime.Value(), age.Value(), status));
    EXPECT_TRUE(status.antivirusEnabled);
    EXPECT_EQ(status.realTimeProtectionEnabled, std::optional<bool>(false));
    EXPECT_EQ(status.antivirusSignatureAgeDays, std::optional<DWORD>(2u));

    // Not told: null.
    realTime.Out()->vt = VT_NULL;
    age.Out()->vt = VT_NULL;
    SetBool(enabled, false);
    ASSERT_TRUE(sys::DefenderStatusOfValues(enabled.Value(), realTime.Value(), age.Value(), status));
    EXPECT_FALSE(status.antivirusEnabled);
    EXPECT_FALSE(status.realTimeProtectionEnabled.has_value());
    EXPECT_FALSE(status.antivirusSignatureAgeDays.has_value()) << "no age left from before";

    // Without a boolean AntivirusEnabled there is no status to tell.
    for (const VARTYPE type : {VT_NULL, VT_EMPTY, VT_I4}) {
        SCOPED_TRACE(type);
        sys::CComVariant odd;
        if (type == VT_I4) {
            SetI4(odd, 1);
        } else {
            odd.Out()->vt = type;
        }
        sys::DefenderStatus kept{true, true, 5u};
        EXPECT_FALSE(sys::DefenderStatusOfValues(odd.Value(), realTime.Value(), age.Value(), kept));
        EXPECT_EQ(kept.antivirusSignatureAgeDays, std::optional<DWORD>(5u));
    }
}

class SecurityCenterQuery : public ::testing::Test {
protected:
    void SetUp() override
    {
        { SCOPED_TRACE("warm-up"); }
        // COM's first use in a process loads libraries and starts threads for good;
        // the count is taken after one query made them.
        std::vector<sys::SecurityProduct> warmUp;
        sys::QuerySecurityProducts(Kind::Antivirus, warmUp);
        m_handlesBefore = OpenHandleCount();
    }
    void TearDown() override { EXPECT_EQ(OpenHandleCount(), m_handlesBefore); }

    struct Answer {
        bool answered = false;
        std::vector<sys::SecurityProduct> products;
    };
    static Answer Ask(Kind kind)
    {
        Answer answer;
        answer.products.push_back({L"stale", 1, L""});
        answer.answered = sys::QuerySecurityProducts(kind, answer.products);
        return answer;
    }

    sys::CScopedSystem m_scope{sys::NativeSystem()};
    DWORD m_handlesBefore = 0;
};

// What WMI itself says of root\SecurityCenter2, asked directly: true when it has no
// such namespace.
bool SecurityCenterNamespaceAbsent()
{
    const sys::CComApartment apartment;
    sys::CInterfaceRef<IWbemLocator> locator;
    sys::CInterfaceRef<IWbemServices> services;
    EXPECT_EQ(::CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                 reinterpret_cast<void**>(locator.Out())),
              S_OK);
    if (locator.Empty()) {
        return false;
    }
    const sys::CComString space(L"ROOT\\SecurityCenter2");
    return locator->ConnectServer(space.Get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr, services.Out()) ==
           static_cast<HRESULT>(WBEM_E_INVALID_NAMESPACE);
}

// Wine's WMI service (8.0) has no root\SecurityCenter2 and answers
// WBEM_E_INVALID_NAMESPACE, as Windows servers do: then the query fails cleanly and
// the report has no lines of it. Windows 10 and 11 answer with Microsoft Defender at
// least; there every product must be well formed, and an answer the same twice.
TEST_F(SecurityCenterQuery, UnderWineTheNamespaceIsAbsentAndTheQueryFailsCleanly)
{
    const bool absent = SecurityCenterNamespaceAbsent();
    for (const Kind kind : {Kind::Antivirus, Kind::Antispyware, Kind::Firewall}) {
        SCOPED_TRACE(static_cast<int>(kind));
        const Answer first = Ask(kind);
        if (absent) {
            EXPECT_FALSE(first.answered);
        }
        if (!first.answered) {
            EXPECT_TRUE(first.products.empty());
        }
        for (const sys::SecurityProduct& product : first.products) {
            EXPECT_FALSE(product.displayName.empty());
            EXPECT_EQ(product.displayName.find(L'\0'), std::wstring::npos);
        }
        const Answer second = Ask(kind);
        EXPECT_EQ(second.answered, first.answered);
        EXPECT_EQ(second.products.size(), first.products.size());
    }
    // The report's lines come from the same answers.
    std::size_t answeredProducts = 0;
    for (const Kind kind : {Kind::Antivirus, Kind::Antispyware, Kind::Firewall}) {
        answeredProducts += Ask(kind).products.size();
    }
    EXPECT_EQ(QueryRegisteredProducts().size(), answeredProducts);
}

// The query enters COM only for itself: a thread without COM is left without it, and
// a thread in the multithreaded apartment keeps it and gets the same answer.
TEST_F(SecurityCenterQuery, TheCallersApartmentIsLeftAsItWas)
{
    const Answer alone = Ask(Kind::Antivirus);
    // S_OK: the thread was in no apartment after the query.
    ASSERT_EQ(::CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    const Answer inMta = Ask(Kind::Antivirus);
    EXPECT_EQ(inMta.answered, alone.answered);
    EXPECT_EQ(inMta.products.size(), alone.products.size());
    // S_FALSE: still in the multithreaded apartment entered above.
    EXPECT_EQ(::CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
    ::CoUninitialize();
    ::CoUninitialize();
}

// Wine has neither root\SecurityCenter2 nor root\Microsoft\Windows\Defender: the
// Security Center is told absent, Defender tells nothing, and the report has no
// registered product. A Windows server answers Defender's status instead; a desktop
// has the Security Center.
TEST_F(SecurityCenterQuery, UnderWineTheDefenderNamespaceIsAbsentTooAndGivesNoProduct)
{
    EXPECT_EQ(sys::SecurityCenterAbsent(), SecurityCenterNamespaceAbsent());
    sys::DefenderStatus status{true, true, 42u};
    const bool told = sys::QueryDefenderStatus(status);
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    if (ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr) {
        EXPECT_TRUE(sys::SecurityCenterAbsent());
        EXPECT_FALSE(told);
        EXPECT_EQ(status.antivirusSignatureAgeDays, std::optional<DWORD>(42u)) << "untouched";
        EXPECT_TRUE(QueryRegisteredProducts().empty());
    } else if (sys::SecurityCenterAbsent() && told) {
        const std::vector<SecurityCenterProduct> products = QueryRegisteredProducts();
        ASSERT_EQ(products.size(), 1u);
        EXPECT_EQ(products[0].displayName, L"Microsoft Defender Antivirus");
    }
}

}  // namespace
