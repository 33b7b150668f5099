// A scriptable double of the system, for tests. A test fills it, installs it with
// sys::CScopedSystem, and the code under test cannot tell it from a real system.
// Each family of calls has its section: its script (what the test sets) and its
// overrides.
#pragma once

#include "platform/System.h"
#include "platform/fake/FakeCodePage.h"

namespace sys {

class CFakeSystem : public CSystem {
public:
    CFakeSystem();
    ~CFakeSystem() override;

    // --- core: libraries, errors, the program and its user, text ---
    void SetCodePage(FakeCodePage codePage) { m_codePage = codePage; }
    std::string WideToCodePage(std::wstring_view text) override { return WideToFakeCodePage(m_codePage, text); }
    std::wstring CodePageToWide(std::string_view bytes) override { return FakeCodePageToWide(m_codePage, bytes); }

    // --- processes ---

    // --- version resources ---

    // --- services and drivers ---

    // --- COM and the firewall ---

private:
    FakeCodePage m_codePage = FakeCodePage::Utf8;
};

}  // namespace sys
