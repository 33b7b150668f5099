// The firewall state read from the real kernel, each case inside a network namespace
// of its own, so that the host's ruleset is neither read nor touched.
#include <gtest/gtest.h>

#include <linux/capability.h>
#include <nftables/libnftables.h>
#include <sched.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>

#include "platform/linux/LinuxFirewall.h"
#include "platform/linux/LinuxSystem.h"
#include "recognition/FirewallQuery.h"

namespace {

struct Outcome {
    std::string failure;  // why the case could not be set up; empty when it ran
    bool skip = false;
    int state = -2;
    std::string messages;
};

// Applies a ruleset in the calling thread's network namespace.
std::string Apply(const std::string& ruleset)
{
    if (ruleset.empty()) {
        return {};
    }
    nft_ctx* context = nft_ctx_new(NFT_CTX_DEFAULT);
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
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &header, data) != 0) {
        return false;
    }
    data[CAP_NET_ADMIN / 32].effective &= ~(1u << (CAP_NET_ADMIN % 32));
    return syscall(SYS_capset, &header, data) == 0;
}

// Runs the query on a thread that first enters a new network namespace and sets the
// ruleset up there; namespaces belong to the thread, so the test's own stays as it was.
Outcome QueryWithRuleset(const std::string& ruleset, bool withoutNetAdmin = false)
{
    Outcome outcome;
    std::thread worker([&] {
        if (unshare(CLONE_NEWNET) != 0) {
            outcome.skip = true;
            outcome.failure = std::string("unshare(CLONE_NEWNET): ") + std::strerror(errno);
            return;
        }
        outcome.failure = Apply(ruleset);
        if (!outcome.failure.empty()) {
            return;
        }
        if (withoutNetAdmin && !DropNetAdmin()) {
            outcome.failure = "capset failed";
            return;
        }
        std::ostringstream messages;
        outcome.state = QueryFirewallState(messages);
        outcome.messages = messages.str();
    });
    worker.join();
    return outcome;
}

class FirewallKernelTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (geteuid() != 0) {
            GTEST_SKIP() << "needs root to make a network namespace and set a ruleset in it";
        }
    }

    sys::CLinuxSystem m_system;
    sys::CScopedSystem m_scope{m_system};
};

struct KernelCase {
    const char* what;
    const char* ruleset;
    int state;
};

TEST_F(FirewallKernelTest, StateFollowsTheInputFilter)
{
    const KernelCase cases[] = {
        {"no ruleset", "", 0},
        {"input chain with a drop policy",
         "table inet t {\n chain in { type filter hook input priority 0; policy drop; }\n}\n", 1},
        {"accept policy with a final drop rule",
         "table ip t {\n chain in { type filter hook input priority 0; policy accept; tcp dport 22 accept; drop; }\n}\n",
         1},
        {"only accept rules",
         "table inet t {\n chain in { type filter hook input priority 0; policy accept; tcp dport 22 accept; "
         "ct state established,related accept; }\n}\n",
         0},
        {"a chain on the output hook only",
         "table inet t {\n chain out { type filter hook output priority 0; policy drop; reject; }\n}\n", 0},
    };
    for (const KernelCase& c : cases) {
        const Outcome outcome = QueryWithRuleset(c.ruleset);
        if (outcome.skip) {
            GTEST_SKIP() << outcome.failure;
        }
        ASSERT_EQ(outcome.failure, "") << c.what;
        EXPECT_EQ(outcome.state, c.state) << c.what;
        EXPECT_EQ(outcome.messages, "") << c.what;
    }
}

TEST_F(FirewallKernelTest, NoRightToReadTheRulesetIsAccessDenied)
{
    const Outcome outcome =
        QueryWithRuleset("table inet t {\n chain in { type filter hook input priority 0; policy drop; }\n}\n", true);
    if (outcome.skip) {
        GTEST_SKIP() << outcome.failure;
    }
    ASSERT_EQ(outcome.failure, "");
    EXPECT_EQ(outcome.state, -1);
    EXPECT_EQ(outcome.messages, "get_LocalPolicy failed: 0x80070005\n");
}

// A process in a user namespace of its own holds CAP_NET_ADMIN there, but the network
// namespace belongs to the parent's: the kernel refuses the dump, and only the
// library's message tells why.
TEST(FirewallKernel, RefusalSeenOnlyByTheKernelIsAccessDeniedToo)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (unshare(CLONE_NEWUSER) != 0) {
            _exit(10);
        }
        const sys::RulesetRead read = sys::ReadNftRuleset();
        _exit(read.outcome == sys::RulesetRead::Outcome::AccessDenied ? 0
              : read.outcome == sys::RulesetRead::Outcome::Read      ? 1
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
