// SPDX-License-Identifier: GPL-2.0-or-later
// The Linux source's firewall verdict read from the real kernel, each case inside a
// network namespace of its own, so that the host's ruleset is neither read nor touched.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <nftables/libnftables.h>
#include <sched.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sources/linux/LinuxSource.h"
#include "sources/linux/firewall/NftRuleset.h"

// Passed to posix_spawnp so that the child gets the test's environment, including the PATH used to
// find the command by name.
extern char** environ;

namespace {

// Filled in by the worker thread and read only after that thread is joined.
struct Outcome {
    std::string failure;  // why the case could not be set up; empty when it ran
    bool skip = false;
    FirewallVerdict verdict;
    std::string messages;
    std::string legacyTables;  // the legacy IPv4 tables after the check
};

// Runs a command (iptables-legacy making rules) in the calling thread's network
// namespace, which a child takes from the thread that starts it.
std::string RunCommand(const std::vector<std::string>& argv)
{
    // The pointers borrow the strings in argv, which outlive the spawn. The const_cast only fits
    // the char* array posix_spawnp takes. The list ends with the nullptr that exec requires.
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output goes to /dev/null, so nothing the tool prints mixes into the
    // test's output; standard error is left as it is.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // posix_spawnp returns its error number instead of setting errno, hence strerror(error). The
    // file actions are freed first because they are no longer needed on either path.
    const int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (error != 0) {
        return argv[0] + ": " + std::strerror(error);
    }
    // A failed wait, a death by signal and a non-zero exit all give the whole command line. The
    // empty string means success, the same convention Apply uses.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string command;
        for (const std::string& arg : argv) {
            command += arg + " ";
        }
        return command + "failed";
    }
    return {};
}

// Reads the whole file into a string; a missing file gives an empty one. Under /proc/thread-self
// the path shows the calling thread's own network namespace, so the worker sees the tables of the
// namespace it made.
std::string ThreadFile(const char* path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Applies a ruleset in the calling thread's network namespace.
std::string Apply(const std::string& ruleset)
{
    // An empty ruleset means nothing to set up, so the library is not called at all.
    if (ruleset.empty()) {
        return {};
    }
    nft_ctx* context = nft_ctx_new(NFT_CTX_DEFAULT);
    // Buffering keeps nft from printing to the terminal and lets its error text be read back. The
    // text is copied into a std::string before nft_ctx_free releases the buffer.
    nft_ctx_buffer_output(context);
    nft_ctx_buffer_error(context);
    const int result = nft_run_cmd_from_buffer(context, ruleset.c_str());
    std::string error = result == 0 ? "" : "nft: " + std::string(nft_ctx_get_error_buffer(context));
    nft_ctx_free(context);
    return error;
}

// Takes CAP_NET_ADMIN out of the calling thread's effective capabilities.
bool DropNetAdmin()
{
    // A version 3 header with pid 0 addresses the calling thread. Its capability sets take two
    // 32-bit words, hence the two-element array.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &header, data) != 0) {
        return false;
    }
    // CAP_NET_ADMIN / 32 picks the word and % 32 the bit; with CAP_NET_ADMIN at 12 that is word 0,
    // bit 12. Only the effective set loses it, and capset changes only the calling thread.
    data[CAP_NET_ADMIN / 32].effective &= ~(1u << (CAP_NET_ADMIN % 32));
    return syscall(SYS_capset, &header, data) == 0;
}

// Collects on a thread that first enters a new network namespace and sets the ruleset
// up there; namespaces belong to the thread, so the test's own stays as it was.
Outcome CheckWithRuleset(const std::string& ruleset, bool withoutNetAdmin = false,
                         const std::vector<std::vector<std::string>>& legacyCommands = {})
{
    Outcome outcome;
    // outcome is captured by reference and read only after worker.join() below.
    std::thread worker([&] {
        // A refused unshare means this environment gives no network namespaces, so the case is
        // marked to be skipped rather than failed.
        if (unshare(CLONE_NEWNET) != 0) {
            outcome.skip = true;
            outcome.failure = std::string("unshare(CLONE_NEWNET): ") + std::strerror(errno);
            return;
        }
        // The nftables ruleset goes in first, then the legacy commands in order. The first failure
        // stops the rest, and any failure ends the worker before collecting.
        outcome.failure = Apply(ruleset);
        for (const auto& command : legacyCommands) {
            if (outcome.failure.empty()) {
                outcome.failure = RunCommand(command);
            }
        }
        if (!outcome.failure.empty()) {
            return;
        }
        // The capability is dropped only after setup, because applying the ruleset and running
        // iptables-legacy need it; the collection then runs without it.
        if (withoutNetAdmin && !DropNetAdmin()) {
            outcome.failure = "capset failed";
            return;
        }
        // No package sources and no process listing leave the firewall as the part under test. The
        // readers are the default ones, which read this thread's namespace.
        sys::LinuxSourcePlaces places;
        places.packages = sys::PackageSources::None();
        sys::CLinuxSource source(places);
        CollectRequest request;
        request.processes = false;
        Snapshot snapshot;
        std::ostringstream messages;
        source.Collect(request, snapshot, messages);
        // A missing firewall result becomes a default verdict, so the comparisons fail instead of
        // dereferencing an empty optional.
        outcome.verdict = snapshot.firewall.value_or(FirewallVerdict{});
        outcome.messages = messages.str();
        // Read after collecting, so TheCheckMakesNoLegacyTable can see whether the check itself
        // created the legacy filter table.
        outcome.legacyTables = ThreadFile("/proc/thread-self/net/ip_tables_names");
    });
    worker.join();
    return outcome;
}

class LinuxSourceFirewallKernel : public testing::Test {
protected:
    void SetUp() override
    {
        // GTEST_SKIP in SetUp also keeps the test body from running.
        if (geteuid() != 0) {
            GTEST_SKIP() << "needs root to make a network namespace and set a ruleset in it";
        }
    }
};

// An input-hook filter chain with a drop policy, used alone here and together with a legacy drop
// policy further down.
const char* const kInputDropPolicy = "table inet t {\n chain in { type filter hook input priority 0; policy drop; }\n}\n";

TEST_F(LinuxSourceFirewallKernel, StateFollowsTheInputFilter)
{
    const struct {
        const char* what;
        const char* ruleset;
        FirewallState state;
    } cases[] = {
        {"no ruleset", "", FirewallState::Off},
        {"input chain with a drop policy", kInputDropPolicy, FirewallState::On},
        {"accept policy with a final drop rule",
         "table ip t {\n chain in { type filter hook input priority 0; policy accept; tcp dport 22 accept; drop; }\n}\n",
         FirewallState::On},
        {"only accept rules",
         "table inet t {\n chain in { type filter hook input priority 0; policy accept; tcp dport 22 accept; "
         "ct state established,related accept; }\n}\n",
         FirewallState::Off},
        {"a chain on the output hook only",
         "table inet t {\n chain out { type filter hook output priority 0; policy drop; reject; }\n}\n",
         FirewallState::Off},
    };
    // Each case gets a fresh namespace of its own. The name is always the nftables one, since no
    // legacy rules are made here.
    for (const auto& c : cases) {
        const Outcome outcome = CheckWithRuleset(c.ruleset);
        if (outcome.skip) {
            GTEST_SKIP() << outcome.failure;
        }
        ASSERT_EQ(outcome.failure, "") << c.what;
        EXPECT_EQ(outcome.verdict.state, c.state) << c.what;
        EXPECT_EQ(outcome.verdict.name, L"Firewall (nftables)") << c.what;
        EXPECT_EQ(outcome.messages, "") << c.what;
    }
}

// Rules made by iptables-legacy sit in tables that nftables does not list.
TEST_F(LinuxSourceFirewallKernel, TheLegacyFilterTableCountsLikeTheInputHook)
{
    using Commands = std::vector<std::vector<std::string>>;
    // The filter that decided is named. When nftables filters, or when neither filter does, the
    // nftables name is expected; the legacy name appears only when legacy alone filters.
    const wchar_t* const nftables = L"Firewall (nftables)";
    const wchar_t* const legacy = L"Firewall (iptables-legacy)";
    const struct {
        const char* what;
        const char* ruleset;
        Commands commands;
        FirewallState state;
        const wchar_t* checked;
    } cases[] = {
        {"a drop policy on INPUT", "", Commands{{"iptables-legacy", "-P", "INPUT", "DROP"}}, FirewallState::On, legacy},
        {"a reject in a chain that INPUT jumps to", "",
         Commands{{"iptables-legacy", "-N", "guard"},
                  {"iptables-legacy", "-A", "guard", "-j", "REJECT"},
                  {"iptables-legacy", "-A", "INPUT", "-p", "tcp", "--dport", "22", "-j", "ACCEPT"},
                  {"iptables-legacy", "-A", "INPUT", "-j", "guard"}},
         FirewallState::On, legacy},
        {"a drop in a chain that INPUT goes to", "",
         Commands{{"iptables-legacy", "-N", "guard"},
                  {"iptables-legacy", "-A", "guard", "-j", "DROP"},
                  {"iptables-legacy", "-A", "INPUT", "-g", "guard"}},
         FirewallState::On, legacy},
        {"a drop policy on the IPv6 INPUT", "", Commands{{"ip6tables-legacy", "-P", "INPUT", "DROP"}},
         FirewallState::On, legacy},
        {"only accepts", "", Commands{{"iptables-legacy", "-A", "INPUT", "-p", "tcp", "--dport", "22", "-j", "ACCEPT"}},
         FirewallState::Off, nftables},
        {"a drop in a chain nothing jumps to", "",
         Commands{{"iptables-legacy", "-N", "unused"}, {"iptables-legacy", "-A", "unused", "-j", "DROP"}},
         FirewallState::Off, nftables},
        {"a drop on OUTPUT", "", Commands{{"iptables-legacy", "-P", "OUTPUT", "DROP"}}, FirewallState::Off, nftables},
        {"both filter: nftables is named", kInputDropPolicy, Commands{{"iptables-legacy", "-P", "INPUT", "DROP"}},
         FirewallState::On, nftables},
    };
    // The legacy commands run inside each case's own namespace, after the nftables ruleset is
    // applied, so the host's iptables tables are never changed.
    for (const auto& c : cases) {
        const Outcome outcome = CheckWithRuleset(c.ruleset, false, c.commands);
        if (outcome.skip) {
            GTEST_SKIP() << outcome.failure;
        }
        ASSERT_EQ(outcome.failure, "") << c.what;
        EXPECT_EQ(outcome.verdict.state, c.state) << c.what;
        EXPECT_EQ(outcome.verdict.name, c.checked) << c.what;
        EXPECT_EQ(outcome.messages, "") << c.what;
    }
}

// Asking the kernel for a legacy table that does not exist would make it; the check
// leaves a namespace without one as it found it.
TEST_F(LinuxSourceFirewallKernel, TheCheckMakesNoLegacyTable)
{
    // With no ruleset and no commands, the namespace starts with no legacy table at all.
    const Outcome outcome = CheckWithRuleset("");
    if (outcome.skip) {
        GTEST_SKIP() << outcome.failure;
    }
    ASSERT_EQ(outcome.failure, "");
    EXPECT_EQ(outcome.verdict.state, FirewallState::Off);
    // The kernel's list of legacy tables must still lack "filter" after the check has run.
    EXPECT_EQ(outcome.legacyTables.find("filter"), std::string::npos) << outcome.legacyTables;
}

TEST_F(LinuxSourceFirewallKernel, WithoutCapNetAdminTheRulesetIsRefusedAndTheUserToldWhatWouldHelp)
{
    // The ruleset is applied while the thread still holds CAP_NET_ADMIN and read after it is
    // dropped, so the read itself is what gets refused.
    const Outcome outcome = CheckWithRuleset(kInputDropPolicy, true);
    if (outcome.skip) {
        GTEST_SKIP() << outcome.failure;
    }
    ASSERT_EQ(outcome.failure, "");
    EXPECT_EQ(outcome.verdict.state, FirewallState::Error);
    EXPECT_EQ(outcome.verdict.errorNumber, EPERM);
    EXPECT_EQ(outcome.messages, "kestrove: cannot read the nftables ruleset: Operation not permitted (reading it "
                                "needs root or CAP_NET_ADMIN)\n");
}

// Without tables the ruleset is told without the library: the kernel's own list of
// tables says whether there is anything to read.
TEST_F(LinuxSourceFirewallKernel, TheKernelTellsWhetherNftablesHoldsAnyTable)
{
    // before and after are optional so that a value never set differs from false. outcome starts
    // as Failed, so a worker that returns early cannot pass as Read.
    struct Seen {
        std::string failure;
        std::optional<bool> before;
        std::optional<bool> after;
        sys::RulesetRead::Outcome outcome = sys::RulesetRead::Outcome::Failed;
    } seen;
    std::thread worker([&] {
        if (unshare(CLONE_NEWNET) != 0) {
            // This marker cannot be confused with Apply's errors, which begin with "nft: ".
            seen.failure = "skip";
            return;
        }
        // First the new namespace is checked while still empty, and reading it must still give
        // Read. Then an empty table is added, whose mere existence must turn the answer to true.
        seen.before = sys::NftablesHoldsTables();
        seen.outcome = sys::ReadNftRuleset().outcome;
        seen.failure = Apply("table ip quiet {\n}\n");
        seen.after = sys::NftablesHoldsTables();
    });
    worker.join();
    if (seen.failure == "skip") {
        GTEST_SKIP() << "no network namespace";
    }
    ASSERT_EQ(seen.failure, "");
    EXPECT_EQ(seen.before, false);
    EXPECT_EQ(seen.outcome, sys::RulesetRead::Outcome::Read);
    EXPECT_EQ(seen.after, true);
}

// A process in a user namespace of its own holds CAP_NET_ADMIN there, but the network
// namespace belongs to the parent's: the kernel refuses the dump, and only the
// library's message tells why.
TEST(LinuxSourceFirewallKernelRefusal, ARefusalSeenOnlyByTheKernelIsAccessDeniedToo)
{
    // A forked child rather than a thread: unshare(CLONE_NEWUSER) is refused to a multithreaded
    // process, and the new user namespace stays confined to the child.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (unshare(CLONE_NEWUSER) != 0) {
            _exit(10);
        }
        const sys::RulesetRead read = sys::ReadNftRuleset();
        // Exit 0 means the expected refusal with EPERM, 1 a successful read and 2 any other
        // result. 10, used above, lets the parent skip when user namespaces are unavailable.
        _exit(read.outcome == sys::RulesetRead::Outcome::AccessDenied && read.errorNumber == EPERM ? 0
              : read.outcome == sys::RulesetRead::Outcome::Read                                    ? 1
                                                                                                   : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 10) {
        GTEST_SKIP() << "user namespaces are not permitted here";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the ruleset was read, 2: another failure";
}

}  // namespace
