// SPDX-License-Identifier: GPL-2.0-or-later
// The snapshot source of Linux: /proc, the package databases (dpkg, rpm), systemd over
// D-Bus, the kernel's modules and the packet filter (nftables, the legacy iptables
// filter table), read into the listing model in Linux's own terms.
//
// What Collect fills (see snapshot/SnapshotSource.h for the contract):
//   system      the kernel as uname names it ("Linux", its release) and the
//               distribution's PRETTY_NAME from os-release.
//   user        the passwd name of the effective uid ("root" for 0); ownProcessId
//               getpid(); backEnd "procfs"; systemDirectory empty (Linux has no
//               Windows directory, so Hide Windows leaves nothing out).
//   firewall    always asked: see sources/linux/firewall/FirewallCheck.h. When the
//               ruleset cannot be read, one line for the user goes to messages.
//   services    service units that run or are on their way in or out, by unit id, then
//               the loaded kernel modules as drivers: sources/linux/services/.
//   registered products: Linux has no security centre; an empty list, NotSupported.
//   processes   sources/linux/procfs/ProcessWalk.h (the files each fact comes from,
//               rights, vanished processes); version texts of each executable and
//               module through sources/linux/packages/FileTexts.h, read once per file
//               in a listing.
//
// CheckFiles: each file against the package that owns it, through the same package
// index; see sources/linux/packages/FileCheck.h. Digests are kept beside the dpkg index.
//
// Ownership: the source owns its readers and caches (the package index, the account
// names); the snapshot is the caller's. Collect is for one caller at a time; calls
// from several threads are taken one after another.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "snapshot/SnapshotSource.h"
#include "sources/linux/firewall/LegacyFilter.h"
#include "sources/linux/firewall/NftRuleset.h"
#include "sources/linux/packages/PackageOwners.h"

namespace sys {

class CLocaleCodePage;
class CAccountNames;

// Where the source reads from; tests point it at trees and buses of their own.
struct LinuxSourcePlaces {
    std::string procRoot = "/proc";
    std::string modulesPath = "/proc/modules";  // the kernel's modules, listed as drivers
    // os-release; empty: /etc/os-release, else /usr/lib/os-release.
    std::string osRelease;
    // The bus systemd answers on; empty: the system bus (DBUS_SYSTEM_BUS_ADDRESS
    // honoured).
    std::string busAddress;
    PackageSources packages = PackageSources::OfThisMachine();
    // The packet filter's readers; unset: the calling thread's network namespace.
    std::function<RulesetRead()> nftables;
    std::function<LegacyRead()> legacyFilter;
};

class CLinuxSource : public SnapshotSource {
public:
    // The one back end: the walk of /proc.
    static constexpr std::int32_t kProcFs = 1;

    explicit CLinuxSource(LinuxSourcePlaces places = {});
    ~CLinuxSource() override;
    CLinuxSource(const CLinuxSource&) = delete;
    CLinuxSource& operator=(const CLinuxSource&) = delete;

    std::vector<BackEnd> BackEnds() override;
    std::int32_t DefaultBackEnd() override { return kProcFs; }
    std::wstring UserName() override;
    CollectResult Collect(const CollectRequest& request, Snapshot& snapshot, std::ostream& messages) override;
    std::vector<Authenticity> CheckFiles(const std::vector<std::wstring>& paths) override;

private:
    class CParts;

    LinuxSourcePlaces m_places;
    std::mutex m_mutex;
    std::unique_ptr<CParts> m_parts;
};

}  // namespace sys
