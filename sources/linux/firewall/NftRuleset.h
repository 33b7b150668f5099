// SPDX-License-Identifier: GPL-2.0-or-later
// The packet filter's ruleset as nftables lists it, read through libnftables (opened at
// the first read, SharedLibrary.h).
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace sys {

// The ruleset as read, or why it could not be read.
struct RulesetRead {
    enum class Outcome { Read, AccessDenied, Failed };

    RulesetRead() = default;
    RulesetRead(Outcome outcome_, std::string json_, int errorNumber_ = 0, std::string message_ = {})
        : outcome(outcome_), json(std::move(json_)), errorNumber(errorNumber_), message(std::move(message_))
    {
    }

    Outcome outcome = Outcome::Failed;
    std::string json;
    // When not read: the errno that says why (EPERM when the caller lacks
    // CAP_NET_ADMIN, ELIBACC without libnftables; 0 when only the library's message
    // tells) and the library's own message, if it gave one.
    int errorNumber = 0;
    std::string message;
};

// The calling thread's network namespace's ruleset, in JSON.
RulesetRead ReadNftRuleset();

// Whether nftables holds any table in the calling thread's network namespace, asked of
// the kernel with one dump of its tables: a namespace without tables filters nothing,
// and saying so needs neither libnftables nor the libraries it brings (some
// milliseconds of every listing). Nothing when the kernel does not answer plainly;
// the library then reads the ruleset and tells what went wrong.
std::optional<bool> NftablesHoldsTables();

// Whether the calling thread may read the packet filter's tables (CAP_NET_ADMIN).
bool MayAdministerNetwork();

}  // namespace sys
