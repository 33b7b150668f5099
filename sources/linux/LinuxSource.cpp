// SPDX-License-Identifier: GPL-2.0-or-later
#include "sources/linux/LinuxSource.h"

#include <unistd.h>

#include <ostream>

#include "sources/linux/firewall/FirewallCheck.h"
#include "sources/linux/packages/FileCheck.h"
#include "sources/linux/packages/FileTexts.h"
#include "sources/linux/procfs/ProcessWalk.h"
#include "sources/linux/services/ServiceList.h"
#include "sources/linux/system/AccountNames.h"
#include "text/LocaleCodePage.h"
#include "sources/linux/system/LocaleLanguage.h"
#include "sources/linux/system/OsRelease.h"

namespace sys {

// Members are built in declaration order: walk needs codePage and accounts, and texts and checker
// need owners, so moving a declaration would hand a reference to a member not yet built.
class CLinuxSource::CParts {
public:
    explicit CParts(const LinuxSourcePlaces& places)
        : walk(places.procRoot, codePage, accounts),
          owners(places.packages),
          texts(owners),
          checker(owners, places.packages.cacheDirectory)
    {
    }

    CLocaleCodePage codePage;
    CAccountNames accounts;
    procfs::CProcessWalk walk;
    // Read at the first file whose texts are asked for, kept for later listings.
    CPackageOwners owners;
    CFileTextsReader texts;
    CFileChecker checker;
};

// m_places is declared before m_parts, so CParts reads the moved-in places rather than the
// moved-from parameter.
CLinuxSource::CLinuxSource(LinuxSourcePlaces places)
    : m_places(std::move(places)), m_parts(std::make_unique<CParts>(m_places))
{
}

// Defined here, where CParts is complete, because unique_ptr needs the full type to destroy it.
CLinuxSource::~CLinuxSource() = default;

std::vector<BackEnd> CLinuxSource::BackEnds()
{
    return {BackEnd{kProcFs, "procfs", L"Use procfs", true}};
}

std::wstring CLinuxSource::UserName()
{
    // The account names and code page are shared with Collect and CheckFiles, so every use of them
    // takes the mutex.
    std::lock_guard lock(m_mutex);
    std::string name;
    // A uid with no passwd name gives an empty user name.
    return m_parts->accounts.NameOf(::geteuid(), name) ? m_parts->codePage.Decode(name) : std::wstring();
}

CollectResult CLinuxSource::Collect(const CollectRequest& request, Snapshot& snapshot, std::ostream& messages)
{
    std::lock_guard lock(m_mutex);
    CollectResult result;
    // A snapshot may be reused, so every field is set, cleared or reset here; without that, a
    // reused snapshot would keep the last call's values.
    snapshot.system = SystemFacts{};
    snapshot.system.kernel = ReadKernelRelease(m_places.osRelease);
    std::string name;
    snapshot.user = m_parts->accounts.NameOf(::geteuid(), name) ? m_parts->codePage.Decode(name) : std::wstring();
    snapshot.ownProcessId = static_cast<std::uint32_t>(::getpid());
    snapshot.backEnd = "procfs";
    snapshot.replayed = false;
    snapshot.systemDirectory.clear();

    std::string failure;
    // A reader set in places, such as one a test supplies, replaces the reader of the thread's own
    // network namespace.
    snapshot.firewall = CheckFirewall(m_places.nftables ? m_places.nftables : ReadNftRuleset,
                                      m_places.legacyFilter ? m_places.legacyFilter : ReadLegacyFilter, failure);
    // CheckFirewall leaves failure empty when the state could be read, so a line is written only
    // on an error.
    if (!failure.empty()) {
        messages << "kestrove: " << failure << '\n' << std::flush;
    }

    if (request.services) {
        ServiceList services;
        result.services = ReadServiceList(m_places.busAddress, m_places.modulesPath, services);
        snapshot.services = std::move(services);
    } else {
        snapshot.services.reset();
    }
    if (request.registeredProducts) {
        // Linux has no security centre that products register with.
        snapshot.registeredProducts.emplace();
        result.registeredProducts = ReadResult::Of(Outcome::NotSupported);
    } else {
        snapshot.registeredProducts.reset();
    }

    if (request.processes) {
        procfs::ProcessRequest asked;
        asked.owner = request.owner;
        asked.commandLine = request.commandLine;
        asked.modules = request.modules;
        CFileTextsReader* texts = nullptr;
        // Without version texts the walk is given a null reader.
        if (request.versionTexts) {
            texts = &m_parts->texts;
            texts->BeginListing(LanguageIdOfLocale(UserMessagesLocale()));
        }
        std::vector<ProcessFacts> processes;
        result.processes = m_parts->walk.Walk(asked, texts, processes);
        snapshot.processes = std::move(processes);
    } else {
        snapshot.processes.reset();
    }
    return result;
}

std::vector<Authenticity> CLinuxSource::CheckFiles(const std::vector<std::wstring>& paths)
{
    std::lock_guard lock(m_mutex);
    // The names came from the walk, decoded in the locale's character set: encoded
    // back, they are the system's bytes again.
    std::vector<std::string> files;
    std::vector<std::size_t> asked;  // the index in paths of each of files
    std::vector<Authenticity> verdicts(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        bool lossless = true;
        // Names are encoded back to bytes; lossless turns false when a character has no form in
        // the locale's character set.
        std::string file = m_parts->codePage.Encode(paths[i], &lossless);
        if (!lossless || file.find('\0') != std::string::npos) {
            // Opened, it would name another file.
            verdicts[i] = {AuthenticityState::Unknown, AuthenticitySource::None, {},
                           !lossless ? L"could not be checked: its name cannot be written in the locale's character set"
                                     : L"could not be checked: its name holds a NUL character"};
            continue;
        }
        files.push_back(std::move(file));
        asked.push_back(i);
    }
    // Verdicts come back in the order of files, and asked maps them back: for paths [a, b, c] with
    // b unencodable, files is [a, c], asked is [0, 2], and checked[1] goes to verdicts[2].
    std::vector<Authenticity> checked = m_parts->checker.Check(files);
    for (std::size_t i = 0; i < asked.size(); ++i) {
        verdicts[asked[i]] = std::move(checked[i]);
    }
    return verdicts;
}

}  // namespace sys
