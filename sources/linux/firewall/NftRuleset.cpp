// SPDX-License-Identifier: GPL-2.0-or-later
#include "sources/linux/firewall/NftRuleset.h"

#include <linux/capability.h>
#include <linux/netfilter/nf_tables.h>
#include <linux/netfilter/nfnetlink.h>
#include <linux/netlink.h>
#include <nftables/libnftables.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <string_view>

#include "sources/linux/system/FileDescriptor.h"

#include "sources/linux/system/SharedLibrary.h"

namespace sys {

namespace {

// libnftables is opened at the first check of the firewall.
#define NFTABLES_CALLS(X)                                                                          \
    X(nft_ctx_new) X(nft_ctx_free) X(nft_ctx_output_set_flags) X(nft_ctx_buffer_output) X(nft_ctx_buffer_error) \
    X(nft_run_cmd_from_buffer) X(nft_ctx_get_output_buffer) X(nft_ctx_get_error_buffer)
// Nftables() returns null when libnftables cannot be opened, and ReadNftRuleset checks for that
// before making a context.
KESTROVE_LIBRARY_CALLS(NftablesCalls, Nftables, KESTROVE_SONAME_NFTABLES, NFTABLES_CALLS)

struct ContextFree {
    // Used as the unique_ptr deleter so the context is freed on every return after nft_ctx_new
    // succeeds.
    void operator()(nft_ctx* context) const { Nftables()->nft_ctx_free(context); }
};

// The library's message without its line ends.
std::string FirstLine(std::string_view message)
{
    // Only the first line is kept, with trailing CR and spaces cut off. For example, "Error:
    // X\r\nmore" becomes "Error: X".
    message = message.substr(0, message.find('\n'));
    while (!message.empty() && (message.back() == '\r' || message.back() == ' ')) {
        message.remove_suffix(1);
    }
    return std::string(message);
}

}  // namespace

std::optional<bool> NftablesHoldsTables()
{
    const CFileDescriptor socket(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_NETFILTER));
    if (!socket.Valid()) {
        return std::nullopt;
    }
    struct Request {
        nlmsghdr header;
        nfgenmsg message;
    } request{};
    // nlmsg_len covers the header and the zeroed nfgenmsg. With AF_UNSPEC, one dump asks for the
    // tables of every family.
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = (NFNL_SUBSYS_NFTABLES << 8) | NFT_MSG_GETTABLE;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = 1;
    request.message.nfgen_family = AF_UNSPEC;
    request.message.version = NFNETLINK_V0;
    // A zeroed sockaddr_nl has nl_pid 0, which addresses the kernel.
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(socket.Get(), &request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&kernel),
                 sizeof kernel) != static_cast<ssize_t>(sizeof request)) {
        return std::nullopt;
    }
    // The buffer is aligned as nlmsghdr so the header casts below are valid. Each recv takes up to
    // 16384 bytes of the dump.
    alignas(nlmsghdr) char buffer[16384];
    for (;;) {
        const ssize_t got = ::recv(socket.Get(), buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // A closed socket (0) or any error other than EINTR gives no answer.
        if (got <= 0) {
            return std::nullopt;
        }
        auto left = static_cast<unsigned>(got);
        for (auto* header = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(header, left);
             header = NLMSG_NEXT(header, left)) {
            // Messages with any other sequence number do not answer this request and are skipped.
            if (header->nlmsg_seq != request.header.nlmsg_seq) {
                continue;
            }
            // NLMSG_DONE before any NEWTABLE means the dump listed no tables.
            if (header->nlmsg_type == NLMSG_DONE) {
                return false;
            }
            // An error reply, such as a refusal or a kernel without nf_tables, is left for the
            // library to read and report.
            if (header->nlmsg_type == NLMSG_ERROR) {
                return std::nullopt;
            }
            if (header->nlmsg_type == ((NFNL_SUBSYS_NFTABLES << 8) | NFT_MSG_NEWTABLE)) {
                return true;  // one is enough; the rest of the dump goes with the socket
            }
        }
    }
}

// The library would tell too, but it also writes its own complaint to standard error.
bool MayAdministerNetwork()
{
    // Capability version 3 uses two data words, covering 64 capabilities; pid 0 asks about the
    // calling thread.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &header, data) != 0) {
        return true;  // unknown: let the library find out
    }
    // CAP_NET_ADMIN is 12, so it is bit 12 of data[0].effective.
    return (data[CAP_NET_ADMIN / 32].effective & (1u << (CAP_NET_ADMIN % 32))) != 0;
}

RulesetRead ReadNftRuleset()
{
    RulesetRead read;
    // The capability is checked before any netlink or library work, so a caller without it gets
    // EPERM at once.
    if (!MayAdministerNetwork()) {
        read.outcome = RulesetRead::Outcome::AccessDenied;
        read.errorNumber = EPERM;
        return read;
    }
    // Without tables there is nothing to filter, and no need of the library to say so.
    if (const std::optional<bool> tables = NftablesHoldsTables(); tables && !*tables) {
        // This empty listing passes through InputIsFiltered as false: Read with nothing filtered.
        // An unknown answer (nullopt) falls through to the library.
        read.outcome = RulesetRead::Outcome::Read;
        read.json = R"({"nftables": []})";
        return read;
    }
    const NftablesCalls* const nft = Nftables();
    if (nft == nullptr) {
        // The outcome stays Failed, the default.
        read.errorNumber = ELIBACC;  // the ruleset cannot be read without the library
        return read;
    }
    const std::unique_ptr<nft_ctx, ContextFree> context(nft->nft_ctx_new(NFT_CTX_DEFAULT));
    if (!context) {
        read.errorNumber = ENOMEM;
        return read;
    }
    // JSON output is what InputIsFiltered parses.
    nft->nft_ctx_output_set_flags(context.get(), NFT_CTX_OUTPUT_JSON);
    // Buffering keeps the library's output and errors in the context instead of writing them to
    // stdout and stderr.
    if (nft->nft_ctx_buffer_output(context.get()) != 0 || nft->nft_ctx_buffer_error(context.get()) != 0) {
        read.errorNumber = ENOMEM;
        return read;
    }
    const int result = nft->nft_run_cmd_from_buffer(context.get(), "list ruleset");
    const char* output = nft->nft_ctx_get_output_buffer(context.get());
    const char* error = nft->nft_ctx_get_error_buffer(context.get());
    // Success needs both a zero result and an output buffer; otherwise the error buffer decides
    // the outcome.
    if (result == 0 && output != nullptr) {
        read.outcome = RulesetRead::Outcome::Read;
        read.json = output;
        return read;
    }
    // The netlink refusal reaches us only as the library's message.
    const std::string_view message = error != nullptr ? error : "";
    read.message = FirstLine(message);
    // If neither phrase appears, the outcome stays Failed with errorNumber 0 and only message says
    // why.
    if (message.find("Operation not permitted") != std::string_view::npos) {
        read.outcome = RulesetRead::Outcome::AccessDenied;
        read.errorNumber = EPERM;
    } else if (message.find("Permission denied") != std::string_view::npos) {
        read.outcome = RulesetRead::Outcome::AccessDenied;
        read.errorNumber = EACCES;
    }
    return read;
}

}  // namespace sys
