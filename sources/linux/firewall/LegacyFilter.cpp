// SPDX-License-Identifier: GPL-2.0-or-later
#include "sources/linux/firewall/LegacyFilter.h"

#include <libiptc/libiptc.h>
// Unlike its IPv4 twin, this header declares its functions for C only.
extern "C" {
#include <libiptc/libip6tc.h>
}

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <set>

#include "sources/linux/system/FileDescriptor.h"
#include "sources/linux/system/SharedLibrary.h"

namespace sys {

namespace {

// libiptc's two libraries are opened when a legacy table is there to be read.
#define IP4TC_CALLS(X)                                                                                        \
    X(iptc_init) X(iptc_free) X(iptc_first_chain) X(iptc_next_chain) X(iptc_builtin) X(iptc_get_policy)     \
    X(iptc_first_rule) X(iptc_next_rule) X(iptc_get_target)
#define IP6TC_CALLS(X)                                                                                        \
    X(ip6tc_init) X(ip6tc_free) X(ip6tc_first_chain) X(ip6tc_next_chain) X(ip6tc_builtin) X(ip6tc_get_policy) \
    X(ip6tc_first_rule) X(ip6tc_next_rule) X(ip6tc_get_target)
// Ipv4Table and Ipv6Table reach libiptc only through Ip4tc() and Ip6tc(); a null from either is
// what Available takes as the library being missing, and ReadTable then fails with ELIBACC.
KESTROVE_LIBRARY_CALLS(Ip4tcCalls, Ip4tc, KESTROVE_SONAME_IP4TC, IP4TC_CALLS)
KESTROVE_LIBRARY_CALLS(Ip6tcCalls, Ip6tc, KESTROVE_SONAME_IP6TC, IP6TC_CALLS)

// libiptc's two halves, one per address family, behind one shape.
struct Ipv4Table {
    // Under /proc/thread-self, the listing is the one for the calling thread's network namespace,
    // which is the namespace ReadLegacyFilter reports on.
    static constexpr const char* kNames = "/proc/thread-self/net/ip_tables_names";
    static bool Available() { return Ip4tc() != nullptr; }
    static xtc_handle* Init(const char* table) { return Ip4tc()->iptc_init(table); }
    static void Free(xtc_handle* handle) { Ip4tc()->iptc_free(handle); }
    static const char* FirstChain(xtc_handle* handle) { return Ip4tc()->iptc_first_chain(handle); }
    static const char* NextChain(xtc_handle* handle) { return Ip4tc()->iptc_next_chain(handle); }
    static bool Builtin(const char* chain, xtc_handle* handle) { return Ip4tc()->iptc_builtin(chain, handle) != 0; }
    static const char* Policy(const char* chain, xtc_handle* handle)
    {
        // The policy call also fills in the chain's packet and byte counters; they are not used,
        // so a zeroed local takes them.
        xt_counters counters{};
        return Ip4tc()->iptc_get_policy(chain, &counters, handle);
    }
    static const ipt_entry* FirstRule(const char* chain, xtc_handle* handle) { return Ip4tc()->iptc_first_rule(chain, handle); }
    static const ipt_entry* NextRule(const ipt_entry* rule, xtc_handle* handle) { return Ip4tc()->iptc_next_rule(rule, handle); }
    static const char* Target(const ipt_entry* rule, xtc_handle* handle) { return Ip4tc()->iptc_get_target(rule, handle); }
};

struct Ipv6Table {
    static constexpr const char* kNames = "/proc/thread-self/net/ip6_tables_names";
    static bool Available() { return Ip6tc() != nullptr; }
    static xtc_handle* Init(const char* table) { return Ip6tc()->ip6tc_init(table); }
    static void Free(xtc_handle* handle) { Ip6tc()->ip6tc_free(handle); }
    static const char* FirstChain(xtc_handle* handle) { return Ip6tc()->ip6tc_first_chain(handle); }
    static const char* NextChain(xtc_handle* handle) { return Ip6tc()->ip6tc_next_chain(handle); }
    static bool Builtin(const char* chain, xtc_handle* handle) { return Ip6tc()->ip6tc_builtin(chain, handle) != 0; }
    static const char* Policy(const char* chain, xtc_handle* handle)
    {
        xt_counters counters{};
        return Ip6tc()->ip6tc_get_policy(chain, &counters, handle);
    }
    static const ip6t_entry* FirstRule(const char* chain, xtc_handle* handle)
    {
        return Ip6tc()->ip6tc_first_rule(chain, handle);
    }
    static const ip6t_entry* NextRule(const ip6t_entry* rule, xtc_handle* handle)
    {
        return Ip6tc()->ip6tc_next_rule(rule, handle);
    }
    static const char* Target(const ip6t_entry* rule, xtc_handle* handle) { return Ip6tc()->ip6tc_get_target(rule, handle); }
};

// A read that failed with error; an unknown error is told as EIO.
LegacyRead FailedWith(int error)
{
    // EPERM and EACCES become AccessDenied and every other errno becomes Failed. An errno of 0,
    // which can follow a library call that failed without setting it, is reported as EIO, so
    // FailedWith(0) gives Failed with errorNumber EIO.
    LegacyRead read;
    read.outcome =
        error == EPERM || error == EACCES ? LegacyRead::Outcome::AccessDenied : LegacyRead::Outcome::Failed;
    read.errorNumber = error != 0 ? error : EIO;
    return read;
}

template <typename Table>
LegacyRead ReadTable()
{
    LegacyRead read;
    // The file is there only while the kernel's tables module is loaded.
    CFileDescriptor names(::open(Table::kNames, O_RDONLY | O_CLOEXEC));
    // ENOENT means the kernel lists no legacy tables at all, so the table is Absent; any other
    // open failure is reported as a read failure.
    if (!names.Valid()) {
        if (errno != ENOENT) {
            return FailedWith(errno);
        }
        read.outcome = LegacyRead::Outcome::Absent;
        return read;
    }
    std::string listing;
    char buffer[512];
    // The proc file's size is not known in advance, so it is read in 512-byte pieces until read
    // returns 0. EINTR retries, and any other error ends the read as a failure.
    for (ssize_t got; (got = ::read(names.Get(), buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return FailedWith(errno);
        }
        listing.append(buffer, static_cast<std::size_t>(got));
    }
    // The filter table is checked in the listing before Init is called, so libiptc is never asked
    // for a table the kernel does not have.
    if (!NamesFilterTable(listing)) {
        read.outcome = LegacyRead::Outcome::Absent;
        return read;
    }
    // The library is needed only after a table is known to exist, so a host without legacy tables
    // reports Absent even when libiptc cannot be opened.
    if (!Table::Available()) {
        return FailedWith(ELIBACC);  // a table is there, but no library to read it
    }
    xtc_handle* handle = Table::Init("filter");
    if (handle == nullptr) {
        // ENOENT from Init is treated the same as a missing names file: the table is Absent rather
        // than failed.
        if (errno != ENOENT) {
            return FailedWith(errno);
        }
        read.outcome = LegacyRead::Outcome::Absent;
        return read;
    }
    std::vector<LegacyChain> chains;
    for (const char* name = Table::FirstChain(handle); name != nullptr; name = Table::NextChain(handle)) {
        LegacyChain chain;
        chain.name = name;
        // Only built-in chains have a policy; user chains keep the empty policy set by
        // LegacyChain.
        if (Table::Builtin(name, handle)) {
            const char* policy = Table::Policy(name, handle);
            chain.policy = policy != nullptr ? policy : "";
        }
        for (auto rule = Table::FirstRule(name, handle); rule != nullptr; rule = Table::NextRule(rule, handle)) {
            const char* target = Table::Target(rule, handle);
            // A null target is stored as an empty string, so it never counts as DROP or REJECT.
            chain.targets.emplace_back(target != nullptr ? target : "");
        }
        chains.push_back(std::move(chain));
    }
    // The handle can be freed before the verdict is taken because every name and target was copied
    // into a std::string.
    Table::Free(handle);
    read.outcome = LegacyRead::Outcome::Read;
    read.filtered = LegacyInputIsFiltered(chains);
    return read;
}

}  // namespace

bool LegacyInputIsFiltered(const std::vector<LegacyChain>& table)
{
    // This is a worklist walk that starts at INPUT; reached keeps each chain name from being
    // queued twice, so chains that jump to each other still end. For example, if INPUT has targets
    // {ACCEPT, ufw-in} and ufw-in has {DROP}, the walk gives true. The string_views point into
    // table, which outlives the walk.
    std::set<std::string_view> reached{"INPUT"};
    std::vector<std::string_view> pending{"INPUT"};
    while (!pending.empty()) {
        const std::string_view name = pending.back();
        pending.pop_back();
        // Every chain with the popped name is checked, not only the first one.
        for (const LegacyChain& chain : table) {
            if (chain.name != name) {
                continue;
            }
            if (chain.policy == "DROP") {
                return true;
            }
            for (const std::string& target : chain.targets) {
                if (target == "DROP" || target == "REJECT") {
                    return true;
                }
                // Verdicts such as ACCEPT or RETURN are queued like chain names; they match no
                // chain, so popping them does nothing.
                if (reached.insert(target).second) {
                    pending.push_back(target);
                }
            }
        }
    }
    return false;
}

bool NamesFilterTable(std::string_view tableNames)
{
    while (!tableNames.empty()) {
        const std::size_t end = tableNames.find('\n');
        std::string_view line = tableNames.substr(0, end);
        // When the last line has no newline, find returns npos and the whole remainder is
        // consumed, which ends the loop.
        tableNames.remove_prefix(end == std::string_view::npos ? tableNames.size() : end + 1);
        // Trailing CR and spaces are trimmed and then the line must be exactly "filter". For
        // example, "nat\nfilter\n" gives true, while "filter2" does not match.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
            line.remove_suffix(1);
        }
        if (line == "filter") {
            return true;
        }
    }
    return false;
}

LegacyRead ReadLegacyFilter()
{
    const LegacyRead ipv4 = ReadTable<Ipv4Table>();
    if (ipv4.outcome == LegacyRead::Outcome::Read && ipv4.filtered) {
        return ipv4;
    }
    // The IPv6 table is read only when the IPv4 table has not already shown filtering.
    const LegacyRead ipv6 = ReadTable<Ipv6Table>();
    if (ipv6.outcome == LegacyRead::Outcome::Read && ipv6.filtered) {
        return ipv6;
    }
    // Neither filters: a table that was read says "off" over one that is absent; a
    // failure to read one tells, as its verdict is unknown.
    for (const LegacyRead* read : {&ipv4, &ipv6}) {
        // The IPv4 table is checked first, so its failure is reported over an IPv6 failure.
        if (read->outcome == LegacyRead::Outcome::AccessDenied || read->outcome == LegacyRead::Outcome::Failed) {
            return *read;
        }
    }
    // When both tables are Absent, the IPv6 Absent result is returned; its outcome matches IPv4's.
    return ipv4.outcome == LegacyRead::Outcome::Read ? ipv4 : ipv6;
}

}  // namespace sys
