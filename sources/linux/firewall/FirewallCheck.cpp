// SPDX-License-Identifier: GPL-2.0-or-later
#include "sources/linux/firewall/FirewallCheck.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include "sources/linux/firewall/FirewallRuleset.h"
#include "text/Utf8.h"

namespace sys {

namespace {

// What one filter said.
struct FilterAnswer {
    bool read = false;
    // filtered means something only when read is true.
    bool filtered = false;
    int errorNumber = 0;
    std::string failure;  // when not read: what failed, for the user
};

// The errno's description in English whatever the locale: the reason is also the
// listing's machine-readable text.
std::string Describe(int error)
{
    // strerrordesc_np is the glibc call that ignores the locale; it gives null for an unknown
    // number, hence the fallback "error N".
    const char* text = ::strerrordesc_np(error);
    return text != nullptr ? text : "error " + std::to_string(error);
}

// An errno wins over the library's message: with EPERM and denied, this gives "cannot read the
// nftables ruleset: Operation not permitted (reading it needs root or CAP_NET_ADMIN)".
std::string Failure(const char* what, bool denied, int error, const std::string& libraryMessage)
{
    std::string failure = std::string("cannot read ") + what + ": ";
    if (error != 0) {
        failure += Describe(error);
    } else if (!libraryMessage.empty()) {
        failure += libraryMessage;
    } else {
        failure += "the reason is unknown";
    }
    if (denied) {
        failure += " (reading it needs root or CAP_NET_ADMIN)";
    } else if (error == ELIBACC) {
        failure += std::string(" (") + what + " is read through a library that is missing)";
    }
    return failure;
}

FilterAnswer AskNftables(const std::function<RulesetRead()>& reader)
{
    constexpr const char* kWhat = "the nftables ruleset";
    const RulesetRead read = reader();
    FilterAnswer answer;
    switch (read.outcome) {
    case RulesetRead::Outcome::Read:
        if (const std::optional<bool> filtered = InputIsFiltered(read.json)) {
            answer.read = true;
            answer.filtered = *filtered;
        } else {
            // Output that parsed but is not the expected JSON still gets an error number, so the
            // verdict carries one even though no call failed.
            answer.errorNumber = EBADMSG;
            answer.failure = std::string("cannot read ") + kWhat + ": its listing is not the JSON expected";
        }
        break;
    case RulesetRead::Outcome::AccessDenied:
        // A denial reported without an errno falls back to EPERM, so the verdict always has a
        // number.
        answer.errorNumber = read.errorNumber != 0 ? read.errorNumber : EPERM;
        answer.failure = Failure(kWhat, true, answer.errorNumber, read.message);
        break;
    case RulesetRead::Outcome::Failed:
        answer.errorNumber = read.errorNumber;
        answer.failure = Failure(kWhat, false, read.errorNumber, read.message);
        break;
    }
    return answer;
}

// Nothing when no legacy filter table exists.
std::optional<FilterAnswer> AskLegacy(const std::function<LegacyRead()>& reader)
{
    constexpr const char* kWhat = "the legacy iptables filter table";
    const LegacyRead read = reader();
    FilterAnswer answer;
    switch (read.outcome) {
    case LegacyRead::Outcome::Absent:
        // An absent table gives nullopt, so CheckFirewall decides on nftables alone.
        return std::nullopt;
    case LegacyRead::Outcome::Read:
        answer.read = true;
        answer.filtered = read.filtered;
        break;
    case LegacyRead::Outcome::AccessDenied:
        answer.errorNumber = read.errorNumber != 0 ? read.errorNumber : EPERM;
        answer.failure = Failure(kWhat, true, answer.errorNumber, {});
        break;
    case LegacyRead::Outcome::Failed:
        answer.errorNumber = read.errorNumber;
        answer.failure = Failure(kWhat, false, read.errorNumber, {});
        break;
    }
    return answer;
}

FirewallVerdict VerdictOf(const FilterAnswer& answer, bool legacy, std::string& message)
{
    FirewallVerdict verdict;
    verdict.name = legacy ? L"Firewall (iptables-legacy)" : L"Firewall (nftables)";
    verdict.nameInSentence = legacy ? L"firewall (iptables-legacy)" : L"firewall (nftables)";
    if (answer.read) {
        verdict.state = answer.filtered ? FirewallState::On : FirewallState::Off;
        // The message is cleared on a successful read, so the caller can treat a non-empty message
        // as a failure to report.
        message.clear();
    } else {
        verdict.state = FirewallState::Error;
        verdict.reason = Utf8ToWide(answer.failure);
        verdict.errorNumber = answer.errorNumber;
        message = answer.failure;
    }
    return verdict;
}

}  // namespace

FirewallVerdict CheckFirewall(const std::function<RulesetRead()>& nftables,
                              const std::function<LegacyRead()>& legacyFilter, std::string& message)
{
    // nftables is asked first; when it filters, the legacy table is never read.
    const FilterAnswer nft = AskNftables(nftables);
    if (nft.read && nft.filtered) {
        return VerdictOf(nft, false, message);
    }
    if (const std::optional<FilterAnswer> legacy = AskLegacy(legacyFilter)) {
        // Whichever filters makes the state on; an error of the one is told only when
        // the other was read and does not filter.
        if ((legacy->read && legacy->filtered) || (!legacy->read && nft.read)) {
            return VerdictOf(*legacy, true, message);
        }
    }
    // This is reached when legacy does not filter while nftables could not be read, or when both
    // were read and neither filters (Off), or when there is no legacy table, or when both failed;
    // nftables' state or error is reported.
    return VerdictOf(nft, false, message);
}

}  // namespace sys
