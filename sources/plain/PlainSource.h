// SPDX-License-Identifier: GPL-2.0-or-later
// A source of plain structs, for the tests of recognition, the listing and the
// renderers: it hands out the snapshot it was given, as far as a request asks.
#pragma once

#include <utility>

#include "snapshot/SnapshotSource.h"

class CPlainSource : public SnapshotSource {
public:
    CPlainSource() = default;
    explicit CPlainSource(Snapshot snapshot) : m_snapshot(std::move(snapshot)) {}

    // What Collect hands out; the parts a request does not ask for are left out.
    Snapshot& Facts() { return m_snapshot; }
    std::vector<BackEnd>& BackEndList() { return m_backEnds; }
    void SetUserName(std::wstring name) { m_userName = std::move(name); }
    // Short paths and their long forms, for LongPathName.
    void SetLongPath(std::wstring shortPath, std::wstring longPath);
    // The messages Collect writes, as a firewall query's would be.
    void SetMessages(std::string messages) { m_messages = std::move(messages); }

    // What the last Collect was asked.
    const CollectRequest& LastRequest() const { return m_lastRequest; }

    // What CheckFiles answers for a file (unknown for any other), and the files it was
    // asked about, in order.
    void SetAuthenticity(std::wstring path, Authenticity authenticity);
    const std::vector<std::wstring>& CheckedFiles() const { return m_checked; }

    std::vector<BackEnd> BackEnds() override { return m_backEnds; }
    std::int32_t DefaultBackEnd() override { return m_backEnds.empty() ? 0 : m_backEnds.front().id; }
    std::wstring UserName() override { return m_userName; }
    CollectResult Collect(const CollectRequest& request, Snapshot& snapshot, std::ostream& messages) override;
    std::wstring LongPathName(std::wstring_view path) override;
    std::vector<Authenticity> CheckFiles(const std::vector<std::wstring>& paths) override;

private:
    Snapshot m_snapshot;
    std::vector<BackEnd> m_backEnds{{1, "plain", L"Use plain", true}};
    std::wstring m_userName;
    std::vector<std::pair<std::wstring, std::wstring>> m_longPaths;
    std::string m_messages;
    CollectRequest m_lastRequest;
    std::vector<std::pair<std::wstring, Authenticity>> m_authenticity;
    std::vector<std::wstring> m_checked;
};
