// SPDX-License-Identifier: GPL-2.0-or-later
// The Linux source's firewall verdict over rulesets the test gives: the state, the
// name of the filter that decided, and in Linux's terms what failed and what would
// help, on one line for the user.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>
#include <string>

#include "sources/linux/LinuxSource.h"

namespace {

// One inet filter chain on the input hook with a drop policy, enough for the nftables listing to
// count as filtering.
const char* const kDropPolicy = R"({"nftables": [{"chain": {"family": "inet", "table": "t", "name": "in",
    "type": "filter", "hook": "input", "prio": 0, "policy": "drop"}}]})";
// A listing holding only metainfo and no chain, so nftables is read but does not filter.
const char* const kNothing = R"({"nftables": [{"metainfo": {"version": "1.0.6"}}]})";

// legacyReads counts the calls to the legacy reader, showing whether the legacy table was
// consulted at all.
struct Checked {
    FirewallVerdict verdict;
    std::string messages;
    int legacyReads = 0;
};

Checked Check(const sys::RulesetRead& nftables, const sys::LegacyRead& legacy)
{
    Checked checked;
    sys::LinuxSourcePlaces places;
    places.packages = sys::PackageSources::None();
    // The nftables reader returns its captured copy on every call. The legacy reader captures
    // checked by reference and counts each call; source is used only inside this function, so the
    // count is complete before checked is returned.
    places.nftables = [nftables] { return nftables; };
    places.legacyFilter = [&checked, legacy] {
        ++checked.legacyReads;
        return legacy;
    };
    sys::CLinuxSource source(places);
    CollectRequest request;
    request.processes = false;
    Snapshot snapshot;
    std::ostringstream messages;
    source.Collect(request, snapshot, messages);
    // EXPECT rather than ASSERT keeps the function's return path, and value_or then supplies a
    // default verdict.
    EXPECT_TRUE(snapshot.firewall.has_value());
    checked.verdict = snapshot.firewall.value_or(FirewallVerdict{});
    checked.messages = messages.str();
    return checked;
}

TEST(LinuxSourceFirewall, EitherFilterTurnsTheStateOnAndTheDecidingOneIsNamed)
{
    using Nft = sys::RulesetRead::Outcome;
    using Legacy = sys::LegacyRead::Outcome;
    // A RulesetRead is built from its outcome, the listing text, an error number and, as the later
    // test shows, the library's message.
    const sys::RulesetRead dropping{Nft::Read, kDropPolicy};
    const sys::RulesetRead open{Nft::Read, kNothing};
    const sys::RulesetRead denied{Nft::AccessDenied, "", EPERM};
    const sys::RulesetRead failed{Nft::Failed, "", ELIBACC};
    // The read succeeds, but the text is cut short, so parsing it gives an Error verdict with
    // EBADMSG.
    const sys::RulesetRead garbled{Nft::Read, "{\"nftables\": "};
    const std::string nftDenied = "kestrove: cannot read the nftables ruleset: Operation not permitted (reading it "
                                  "needs root or CAP_NET_ADMIN)\n";
    const std::string nftMissing = "kestrove: cannot read the nftables ruleset: Can not access a needed shared "
                                   "library (the nftables ruleset is read through a library that is missing)\n";
    const std::string legacyDenied = "kestrove: cannot read the legacy iptables filter table: Permission denied "
                                     "(reading it needs root or CAP_NET_ADMIN)\n";
    const std::string legacyFailed = "kestrove: cannot read the legacy iptables filter table: Input/output error\n";
    // legacyReads is 0 only where nftables already filters, showing that the legacy table is read
    // only when nftables leaves the answer open.
    const struct {
        const char* what;
        sys::RulesetRead nftables;
        sys::LegacyRead legacy;
        FirewallState state;
        bool legacyNamed;
        int legacyReads;
        int errorNumber;
        std::string messages;
    } cases[] = {
        {"nftables filters: the legacy table is not read", dropping, {Legacy::Read, true}, FirewallState::On, false,
         0, 0, ""},
        {"no legacy table", open, {Legacy::Absent, false}, FirewallState::Off, false, 1, 0, ""},
        {"neither filters", open, {Legacy::Read, false}, FirewallState::Off, false, 1, 0, ""},
        {"only the legacy table filters", open, {Legacy::Read, true}, FirewallState::On, true, 1, 0, ""},
        {"legacy filters where nftables cannot be read", failed, {Legacy::Read, true}, FirewallState::On, true, 1, 0,
         ""},
        {"nftables refused and the legacy table does not filter", denied, {Legacy::Read, false},
         FirewallState::Error, false, 1, EPERM, nftDenied},
        {"neither can be read: nftables is told", failed, {Legacy::AccessDenied, false, EACCES},
         FirewallState::Error, false, 1, ELIBACC, nftMissing},
        {"nftables open, the legacy table refused", open, {Legacy::AccessDenied, false, EACCES},
         FirewallState::Error, true, 1, EACCES, legacyDenied},
        {"nftables open, the legacy table failing", open, {Legacy::Failed, false, EIO}, FirewallState::Error, true, 1,
         EIO, legacyFailed},
        {"a listing that is no ruleset", garbled, {Legacy::Absent, false}, FirewallState::Error, false, 1, EBADMSG,
         "kestrove: cannot read the nftables ruleset: its listing is not the JSON expected\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Checked checked = Check(c.nftables, c.legacy);
        EXPECT_EQ(checked.verdict.state, c.state);
        // nameInSentence is the same name in lower case, for use inside a sentence.
        EXPECT_EQ(checked.verdict.name, c.legacyNamed ? L"Firewall (iptables-legacy)" : L"Firewall (nftables)");
        EXPECT_EQ(checked.verdict.nameInSentence,
                  c.legacyNamed ? L"firewall (iptables-legacy)" : L"firewall (nftables)");
        EXPECT_EQ(checked.legacyReads, c.legacyReads);
        EXPECT_EQ(checked.verdict.errorNumber, c.errorNumber);
        EXPECT_FALSE(checked.verdict.windowsCode.has_value());
        EXPECT_EQ(checked.messages, c.messages);
        // The reason is the user's line without the program's name.
        const std::string line = c.messages.empty() ? "" : c.messages.substr(10, c.messages.size() - 11);
        // substr(10, size - 11) removes the 10 characters of "kestrove: " and the final newline.
        // The bytes are widened one by one, which matches because every expected message is ASCII.
        EXPECT_EQ(checked.verdict.reason, std::wstring(line.begin(), line.end()));
    }
}

TEST(LinuxSourceFirewall, TheLibrarysMessageTellsWhenNoErrnoDoes)
{
    // With no error number, the library's message, the fourth value, is what the user sees,
    // unchanged after the prefix.
    const Checked checked =
        Check({sys::RulesetRead::Outcome::Failed, "", 0, "Error: Could not process rule: Device or resource busy"},
              {sys::LegacyRead::Outcome::Absent, false});
    EXPECT_EQ(checked.verdict.state, FirewallState::Error);
    EXPECT_EQ(checked.verdict.errorNumber, 0);
    EXPECT_EQ(checked.messages,
              "kestrove: cannot read the nftables ruleset: Error: Could not process rule: Device or resource busy\n");
}

// The fault of the imitation: a normal user was told "get_LocalPolicy failed:
// 0x80070005", a COM method and an HRESULT. Here the machine's own readers, as nobody.
TEST(LinuxSourceFirewall, AsANormalUserTheFailureIsToldInLinuxTermsNotAsAComMethodsHresult)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to become nobody";
    }
    // The child changes its user for good, so it runs in a forked process and reports back through
    // this pipe.
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(report[0]);
        std::string seen = "could not become nobody";
        // Supplementary groups and the group id are dropped first, while still root, because once
        // setuid gives up root they can no longer be changed.
        if (::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0) {
            sys::LinuxSourcePlaces places;
            places.packages = sys::PackageSources::None();
            sys::CLinuxSource source(places);
            CollectRequest request;
            request.processes = false;
            Snapshot snapshot;
            std::ostringstream messages;
            source.Collect(request, snapshot, messages);
            const FirewallVerdict& verdict = *snapshot.firewall;
            // The state as a number, the error number and the messages are joined with "|", so the
            // parent compares one string.
            seen = std::to_string(static_cast<int>(verdict.state)) + "|" + std::to_string(verdict.errorNumber) + "|" +
                   messages.str();
        }
        // A short or failed write would show as a mismatch in the parent. _exit skips the child's
        // exit handlers and the copied test framework's teardown.
        const ssize_t ignored = ::write(report[1], seen.data(), seen.size());
        (void)ignored;
        ::_exit(0);
    }
    ::close(report[1]);
    // The loop reads until end of file. That comes only after the child exits, because the parent
    // closed its own write end before reading.
    std::string seen;
    char buffer[512];
    for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) > 0;) {
        seen.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(report[0]);
    ::waitpid(child, nullptr, 0);
    // Error number 1 is EPERM on Linux, the same refusal the message puts into words.
    EXPECT_EQ(seen, "-1|1|kestrove: cannot read the nftables ruleset: Operation not permitted (reading it needs root "
                    "or CAP_NET_ADMIN)\n");
}

}  // namespace
