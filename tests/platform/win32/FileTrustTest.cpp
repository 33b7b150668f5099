// SPDX-License-Identifier: GPL-2.0-or-later
// Whether a file is genuine, on the live system's wintrust and crypt32 (Wine's under
// Wine): a program signed at build time with a test certificate, a copy changed after
// signing, an unsigned copy, files that cannot be read, and the system's own library.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "platform/System.h"
#include "platform/win32/Win32System.h"
#include "sources/windows/FileTrust.h"
#include "sources/windows/WindowsSource.h"
#include "tests/platform/win32/OpenHandles.h"

namespace {

using State = AuthenticityState;
using Source = AuthenticitySource;

bool UnderWine()
{
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

std::string Describe(const Authenticity& verdict)
{
    return "state " + std::to_string(static_cast<int>(verdict.state)) + ", source " +
           std::to_string(static_cast<int>(verdict.source)) + ", by \"" + Narrow(verdict.by) + "\", reason \"" +
           Narrow(verdict.reason) + "\"";
}

#ifdef KESTROVE_SIGNED_FIXTURES
std::wstring Fixture(const wchar_t* name)
{
    std::wstring path = std::wstring(KESTROVE_SIGNED_FIXTURES) + L"\\" + name;
    for (wchar_t& c : path) {
        if (c == L'/') {
            c = L'\\';
        }
    }
    return path;
}
#endif

class FileTrustLive : public ::testing::Test {
protected:
    void SetUp() override
    {
#ifndef KESTROVE_SIGNED_FIXTURES
        GTEST_SKIP() << "no signed fixtures: openssl or osslsigncode was missing when the build was configured";
#else
        { SCOPED_TRACE("warm-up"); }
        // The first check loads the cryptographic providers and opens their registry
        // keys for good: the count is taken after one check made them.
        CheckFileTrust(Fixture(L"signed.exe"));
        CheckFileTrust(Fixture(L"unsigned.exe"));
        m_handlesBefore = OpenHandleCount();
#endif
    }
    void TearDown() override
    {
        if (!IsSkipped()) {
            EXPECT_EQ(OpenHandleCount(), m_handlesBefore);
        }
    }

    sys::CScopedSystem m_scope{sys::NativeSystem()};
    DWORD m_handlesBefore = 0;
};

#ifdef KESTROVE_SIGNED_FIXTURES

// The test certificate signs itself. Windows trusts no such root and answers
// CERT_E_UNTRUSTEDROOT (that verdict is tested from recorded answers, in the tests
// of the fake); Wine builds the chain and accepts it, so there the fixture verifies
// and its signer is named.
TEST_F(FileTrustLive, SignedFixtureIsVerifiedByTheTestSignerBecauseWineTrustsASelfSignedRoot)
{
    const Authenticity verdict = CheckFileTrust(Fixture(L"signed.exe"));
    SCOPED_TRACE(Describe(verdict));
    if (UnderWine()) {
        EXPECT_EQ(verdict, (Authenticity{State::Verified, Source::Authenticode, L"Kestrove Test Signer", L""}));
    } else {
        EXPECT_EQ(verdict, (Authenticity{State::Unverified, Source::Authenticode, L"", L"signer not trusted"}));
    }
}

TEST_F(FileTrustLive, FixtureWithOneByteChangedAfterSigningIsTampered)
{
    const Authenticity verdict = CheckFileTrust(Fixture(L"tampered.exe"));
    SCOPED_TRACE(Describe(verdict));
    EXPECT_EQ(verdict,
              (Authenticity{State::Tampered, Source::Authenticode, L"", L"signature does not match the file"}));
}

// No signature, and no catalog holds it (Wine keeps no catalogs at all).
TEST_F(FileTrustLive, UnsignedFixtureIsUnsigned)
{
    const Authenticity verdict = CheckFileTrust(Fixture(L"unsigned.exe"));
    SCOPED_TRACE(Describe(verdict));
    EXPECT_EQ(verdict, (Authenticity{State::Unverified, Source::None, L"", L"unsigned"}));
}

TEST_F(FileTrustLive, FilesThatCannotBeReadSayWhy)
{
    EXPECT_EQ(CheckFileTrust(Fixture(L"no such file.exe")),
              (Authenticity{State::Unknown, Source::None, L"", L"could not be checked: file not found"}));

    // A copy held open by a handle that shares nothing.
    wchar_t folder[MAX_PATH] = {};
    ASSERT_NE(::GetTempPathW(MAX_PATH, folder), 0u);
    const std::wstring locked =
        std::wstring(folder) + L"kestrove-locked-" + std::to_wstring(::GetCurrentProcessId()) + L".exe";
    ASSERT_TRUE(::CopyFileW(Fixture(L"unsigned.exe").c_str(), locked.c_str(), FALSE));
    const HANDLE holder =
        ::CreateFileW(locked.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    const Authenticity verdict = CheckFileTrust(locked);
    ::CloseHandle(holder);
    ::DeleteFileW(locked.c_str());
    EXPECT_EQ(verdict, (Authenticity{State::Unknown, Source::None, L"", L"could not be checked: file in use"}));
}

TEST_F(FileTrustLive, TheSourceGivesOneVerdictPerPathInOrder)
{
    CWindowsSource source;
    const std::vector<Authenticity> verdicts =
        source.CheckFiles({Fixture(L"tampered.exe"), Fixture(L"unsigned.exe"), Fixture(L"tampered.exe")});
    ASSERT_EQ(verdicts.size(), 3u);
    EXPECT_EQ(verdicts[0].state, State::Tampered);
    EXPECT_EQ(verdicts[1].state, State::Unverified);
    EXPECT_EQ(verdicts[2], verdicts[0]);
}

#endif  // KESTROVE_SIGNED_FIXTURES

// Windows signs its own libraries, most of them through its catalogs. Wine's are
// built without signatures, and Wine keeps no catalogs: there kernel32.dll is
// unsigned.
TEST(FileTrustSystemLibrary, KernelLibraryIsSignedOnWindowsButUnsignedUnderWine)
{
    const sys::CScopedSystem scope(sys::NativeSystem());
    wchar_t folder[MAX_PATH] = {};
    const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
    ASSERT_GT(length, 0u);
    ASSERT_LT(length, static_cast<UINT>(MAX_PATH));
    const Authenticity verdict = CheckFileTrust(std::wstring(folder) + L"\\kernel32.dll");
    SCOPED_TRACE(Describe(verdict));
    if (UnderWine()) {
        EXPECT_EQ(verdict, (Authenticity{State::Unverified, Source::None, L"", L"unsigned"}));
    } else {
        EXPECT_EQ(verdict.state, State::Verified);
        EXPECT_NE(verdict.source, Source::None);
        EXPECT_FALSE(verdict.by.empty());
    }
}

}  // namespace
