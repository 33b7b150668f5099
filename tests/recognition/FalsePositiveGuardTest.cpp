// SPDX-License-Identifier: GPL-2.0-or-later
// No row of today's products may match a name of a stock system: Wine's programs and
// services, Debian 12's packages and maintainers, this kind of machine's programs and
// systemd units, stock Windows 10/11, and VPN clients and PC makers' utilities
// (tests/data/corpus, make-corpus.sh). Where a row does match, the name is the product
// itself or a given row that stays; each such pair is listed below with its reason, and
// a pair no longer found must leave the list.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "text/Utf8.h"
#include "recognition/Matching.h"
#include "recognition/SignatureTables.h"

namespace {

// The tables a listing recognises with: the given rows, then today's products; every
// matching row counts, so that no row hides behind a more specific one.
const CSignatureTables& Tables()
{
    static const CSignatureTables tables = [] {
        CSignatureTables builtIn = CSignatureTables::BuiltIn();
        builtIn.SetRule(MatchRule::EveryMatch);
        return builtIn;
    }();
    return tables;
}


std::vector<std::wstring> ReadNames(std::initializer_list<const char*> files)
{
    std::vector<std::wstring> names;
    for (const char* file : files) {
        std::ifstream in(std::string(KESTROVE_TEST_DATA) + "/corpus/" + file);
        EXPECT_TRUE(in) << file;
        std::size_t count = 0;
        for (std::string line; std::getline(in, line); ++count) {
            if (!line.empty()) {
                names.push_back(sys::Utf8ToWide(line));
            }
        }
        EXPECT_GT(count, 0u) << file << " is empty";
    }
    return names;
}

const char* TableName(SignatureTable table)
{
    switch (table) {
    case SignatureTable::Firewall: return "firewall";
    case SignatureTable::Antivirus: return "antivirus";
    case SignatureTable::Antispyware: return "antispyware";
    case SignatureTable::Company: return "company";
    case SignatureTable::Service: return "service";
    }
    return "?";
}

std::string Pair(SignatureTable table, const std::wstring& fragment, const std::wstring& name)
{
    return std::string(TableName(table)) + " " + sys::WideToUtf8(fragment) + " | " + sys::WideToUtf8(name);
}

SignatureTable TableOf(ProcessTable table)
{
    return table == ProcessTable::Firewall    ? SignatureTable::Firewall
           : table == ProcessTable::Antivirus ? SignatureTable::Antivirus
                                              : SignatureTable::Antispyware;
}

// Every (row, name) pair of the corpus that a row matches, by its table's rules.
std::set<std::string> MatchesInCorpus(const CSignatureTables& tables)
{
    std::set<std::string> found;

    for (const std::wstring& name : ReadNames({"wine-programs.txt", "linux-programs.txt", "windows-programs.txt",
                                               "vendor-programs.txt", "debian-packages.txt"})) {
        RecognitionCounters counters(tables);
        for (const ProcessMatch& match : MatchProcessName(tables, name, false, counters)) {
            const SignatureTable table = TableOf(match.table);
            found.insert(Pair(table, tables.Rows(table)[match.row].fragment, name));
        }
    }

    const std::vector<SignatureRow>& companies = tables.Rows(SignatureTable::Company);
    for (const std::wstring& name :
         ReadNames({"debian-maintainers.txt", "windows-companies.txt", "vendor-companies.txt"})) {
        RecognitionCounters counters(tables);
        MatchCompany(tables, name, counters);
        for (std::size_t row = 0; row < companies.size(); ++row) {
            if (counters.company[row] > 0) {
                found.insert(Pair(SignatureTable::Company, companies[row].fragment, name));
            }
        }
    }

    // Every service row on its own, not only the first that matches: a later row must
    // not hide behind an earlier one. A name stands for the display name and the short
    // name alike.
    const std::vector<SignatureRow>& services = tables.Rows(SignatureTable::Service);
    const std::size_t given = CSignatureTables::GivenRows(SignatureTable::Service);
    for (const std::wstring& name : ReadNames({"wine-services.txt", "systemd-units.txt", "systemd-descriptions.txt",
                                               "windows-services.txt", "vendor-services.txt",
                                               "debian-packages.txt"})) {
        for (std::size_t row = 0; row < services.size(); ++row) {
            const SignatureRow& r = services[row];
            const bool matches = row < given ? name.find(r.fragment) != std::wstring::npos ||
                                                   name.find(r.label) != std::wstring::npos
                                             : AppendedServiceRowMatches(r, name, name);
            if (matches) {
                found.insert(Pair(SignatureTable::Service, r.fragment, name));
            }
        }
    }
    return found;
}

// The pairs that stand, with their reasons.
const std::set<std::string> kKnown = {
    // Microsoft Defender and Windows Defender Firewall ship with Windows 10/11.
    "antispyware msmpeng.exe | MsMpEng.exe",
    "antivirus mpdefendercoreservice.exe | MpDefenderCoreService.exe",
    "antivirus mssense.exe | MsSense.exe",
    "antivirus nissrv.exe | NisSrv.exe",
    "antivirus sensecncproxy.exe | SenseCncProxy.exe",
    "antivirus senseir.exe | SenseIR.exe",
    "antivirus sensendr.exe | SenseNdr.exe",
    "service MDCoreSvc | MDCoreSvc",
    "service Sense | Sense",
    "service WdNisSvc | WdNisSvc",
    "service WinDefend | WinDefend",
    "service mpssvc | mpssvc",
    // Debian's own packages of the products, and their units on this machine.
    "company ClamAV Team | ClamAV Team",
    "firewall firewalld | firewalld",
    "service clamav-daemon | clamav-daemon",
    "service clamav-freshclam | clamav-freshclam",
    "service firewalld | firewalld",
    "service nftables | nftables",
    "service nftables | nftables.service",
    "service opensnitch | opensnitch",
    "service ufw | ufw",
    // Security vendors that also make VPN clients: their programs count for the
    // company, whose row names the company and no product of it.
    "company Check Point | Check Point Software Technologies Ltd.",
    "company Palo Alto Networks | Palo Alto Networks",
};

TEST(FalsePositiveGuard, NoRowMatchesAStockNameButTheKnownOnes)
{
    const std::set<std::string> found = MatchesInCorpus(Tables());
    for (const std::string& pair : found) {
        EXPECT_TRUE(kKnown.count(pair) != 0) << "matches a stock name: " << pair;
    }
    for (const std::string& pair : kKnown) {
        EXPECT_TRUE(found.count(pair) != 0) << "no longer matches, leave it out of the list: " << pair;
    }
}

}  // namespace
