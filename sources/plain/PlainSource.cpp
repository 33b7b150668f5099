// SPDX-License-Identifier: GPL-2.0-or-later
#include "sources/plain/PlainSource.h"

// Pairs are appended, and LongPathName returns the first match, so a later pair for the same short
// path is never returned.
void CPlainSource::SetLongPath(std::wstring shortPath, std::wstring longPath)
{
    m_longPaths.emplace_back(std::move(shortPath), std::move(longPath));
}

CollectResult CPlainSource::Collect(const CollectRequest& request, Snapshot& snapshot, std::ostream& messages)
{
    // Stored before anything else, so LastRequest shows each request even for a test that ignores
    // the snapshot.
    m_lastRequest = request;
    messages << m_messages;
    // These fields are copied on every call, whatever the request asks.
    snapshot.system = m_snapshot.system;
    snapshot.backEnd = m_snapshot.backEnd;
    snapshot.replayed = m_snapshot.replayed;
    snapshot.ownProcessId = m_snapshot.ownProcessId;
    snapshot.firewall = m_snapshot.firewall;
    snapshot.systemDirectory = m_snapshot.systemDirectory;
    // A list that is asked for is always present, empty when the stored snapshot lacks it; one not
    // asked for leaves the caller's field as it was.
    if (request.registeredProducts) {
        snapshot.registeredProducts = m_snapshot.registeredProducts.value_or(std::vector<RegisteredProduct>{});
    }
    if (request.services) {
        snapshot.services = m_snapshot.services.value_or(ServiceList{});
    }
    if (request.processes) {
        // emplace replaces any previous list with an empty one before the copy.
        std::vector<ProcessFacts>& processes = snapshot.processes.emplace();
        if (m_snapshot.processes) {
            processes = *m_snapshot.processes;
        }
        // What was not asked for is not there, as with a real source.
        for (ProcessFacts& process : processes) {
            if (!request.owner) {
                process.owner.clear();
                process.systemOwner = false;
            }
            if (!request.commandLine) {
                process.commandLine.reset();
            }
            if (!request.modules) {
                process.modules.clear();
            }
            // A replayed snapshot keeps company and description even when version texts are not
            // asked for.
            if (!request.versionTexts && !m_snapshot.replayed) {
                process.company.clear();
                process.description.clear();
            }
        }
    }
    // Every call reports the default, empty result.
    return {};
}

std::wstring CPlainSource::LongPathName(std::wstring_view path)
{
    for (const auto& [shortPath, longPath] : m_longPaths) {
        if (shortPath == path) {
            return longPath;
        }
    }
    // A path with no pair gives an empty string.
    return {};
}

void CPlainSource::SetAuthenticity(std::wstring path, Authenticity authenticity)
{
    m_authenticity.emplace_back(std::move(path), std::move(authenticity));
}

// Every path is recorded in m_checked in order, duplicates included. The matching loop does not
// stop at a hit, so the last SetAuthenticity for a path wins, unlike LongPathName.
std::vector<Authenticity> CPlainSource::CheckFiles(const std::vector<std::wstring>& paths)
{
    std::vector<Authenticity> verdicts;
    for (const std::wstring& path : paths) {
        m_checked.push_back(path);
        Authenticity verdict{AuthenticityState::Unknown, AuthenticitySource::None, {}, L"could not be checked: no answer"};
        for (const auto& [known, answer] : m_authenticity) {
            if (known == path) {
                verdict = answer;
            }
        }
        verdicts.push_back(std::move(verdict));
    }
    return verdicts;
}
