// SPDX-License-Identifier: GPL-2.0-or-later
// How reading one fact of the system went: the one small result type every snapshot
// source reports with.
//
//   Ok            the fact was read.
//   Gone          the thing it belongs to no longer exists: a process that ended while
//                 the walk was at it. Normal on a live system, never an error to show.
//   AccessDenied  the account may not read it (another user's process, the ruleset as
//                 a normal user). The fact stays empty; the rest is read.
//   NotSupported  the system has no such thing (no service manager, no firewall query).
//   Failed        anything else; code holds the system's own number for it (errno on
//                 Linux, a Win32 error or an HRESULT on Windows), 0 when it gave none.
#pragma once

#include <cstdint>

enum class Outcome : std::uint8_t { Ok, Gone, AccessDenied, NotSupported, Failed };

struct ReadResult {
    Outcome outcome = Outcome::Ok;
    std::int64_t code = 0;

    static constexpr ReadResult Success() { return {}; }
    static constexpr ReadResult Of(Outcome outcome, std::int64_t code = 0) { return {outcome, code}; }

    constexpr bool Ok() const { return outcome == Outcome::Ok; }
    constexpr bool operator==(const ReadResult&) const = default;
};
