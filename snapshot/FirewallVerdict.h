// SPDX-License-Identifier: GPL-2.0-or-later
// What the firewall query found, and which firewall it asked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

enum class FirewallState : std::int8_t { Error = -1, Off = 0, On = 1 };

struct FirewallVerdict {
    FirewallState state = FirewallState::Error;
    // The firewall asked, as a sentence begins with it ("Windows Firewall", "Firewall
    // (nftables)") and inside one ("Windows Firewall", "firewall (nftables)").
    std::wstring name;
    std::wstring nameInSentence;
    // Why the state is unknown. Windows: the failing call's HRESULT. Elsewhere the
    // system's words (reason) and error number (errorNumber, errno on Linux).
    std::optional<std::uint32_t> windowsCode;
    std::wstring reason;
    int errorNumber = 0;
};
