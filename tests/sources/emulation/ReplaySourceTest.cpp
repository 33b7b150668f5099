// SPDX-License-Identifier: GPL-2.0-or-later
// The replay source: processes.txt and services.txt in place of the live system's
// processes and services, everything else from the host.
#include "sources/emulation/ReplaySource.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "sources/plain/PlainSource.h"

namespace fs = std::filesystem;

namespace {

class ReplaySource : public ::testing::Test {
protected:
    ReplaySource()
    {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        // Each test gets its own directory, named after the test, so runs of different tests never
        // share files.
        m_dir = fs::temp_directory_path() / (std::string("kestrove-replay-") + test->name());
        // Removing before creating clears whatever an earlier run left behind, so a test sees only
        // the files it writes itself.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        // The host's own processes and services are never what a replay lists.
        ProcessFacts live;
        // The host gets one live process and one live service. Their name and id differ from
        // anything the files give, so a host entry leaking into a replay would fail the checks.
        live.id = 4;
        live.name = L"C:\\live.exe";
        m_host.Facts().processes = std::vector<ProcessFacts>{live};
        m_host.Facts().services = ServiceList{{L"Live service", 4}};
        // Own process id, back end and firewall are host facts the replay passes through, and the
        // first test reads them back from the snapshot.
        m_host.Facts().ownProcessId = 2;
        m_host.Facts().backEnd = "toolhelp";
        m_host.Facts().firewall = FirewallVerdict{FirewallState::On, L"Windows Firewall", L"Windows Firewall", {}, {}, 0};
    }
    ~ReplaySource() override { fs::remove_all(m_dir); }

    // Binary mode writes the bytes exactly as given, so CR LF endings, NUL bytes and byte order
    // marks reach the replay untranslated.
    void Write(const char* name, const std::string& bytes) const { std::ofstream(m_dir / name, std::ios::binary) << bytes; }

    // Each call builds a fresh CReplaySource over the fixture's host and directory and discards
    // its messages. The code page is UTF-8 unless a test passes another.
    Snapshot Collect(CollectRequest request, const sys::CodePage& codePage = sys::Utf8CodePage())
    {
        CReplaySource replay(m_host, m_dir, codePage);
        Snapshot snapshot;
        std::ostringstream messages;
        replay.Collect(request, snapshot, messages);
        return snapshot;
    }

    static CollectRequest Everything()
    {
        CollectRequest request;
        request.services = true;
        request.owner = request.commandLine = request.modules = true;
        // Version texts stay off here, so company and description can only come from the file.
        request.versionTexts = false;
        return request;
    }

    // The tests set what the host reports through Facts and BackEndList, and see what it was asked
    // through LastRequest.
    CPlainSource m_host;
    fs::path m_dir;
};

TEST_F(ReplaySource, YieldsTheFilesProcessesInOrderWithTheirTextsAndNothingElse)
{
    Write("processes.txt", "C:\\Program Files\\AV\\avguard.exe (Avira GmbH / Antivirus Guard)\r\n"
                           "svchost.exe\r\n"
                           "fw.exe (Vendor / Firewall)\r\n");
    // Lines end in CR LF. A parenthesised text after the name splits at " / " into company and
    // description, and a line without one leaves both empty.
    const Snapshot snapshot = Collect(Everything());
    ASSERT_TRUE(snapshot.processes);
    const std::vector<ProcessFacts>& processes = *snapshot.processes;
    ASSERT_EQ(processes.size(), 3u);
    EXPECT_EQ(processes[0].name, L"C:\\Program Files\\AV\\avguard.exe");
    EXPECT_EQ(processes[0].company, L"Avira GmbH");
    EXPECT_EQ(processes[0].description, L"Antivirus Guard");
    EXPECT_EQ(processes[1].name, L"svchost.exe");
    EXPECT_TRUE(processes[1].company.empty());
    EXPECT_EQ(processes[2].description, L"Firewall");
    // Owner, command line, times and modules were asked for, and a replay has none.
    for (std::size_t i = 0; i < processes.size(); ++i) {
        // Ids are the 1-based line positions, 1, 2 and 3 here. Parent id and creation time stay
        // zero.
        EXPECT_EQ(processes[i].id, i + 1);
        EXPECT_EQ(processes[i].parentId, 0u);
        EXPECT_TRUE(processes[i].owner.empty());
        EXPECT_FALSE(processes[i].systemOwner);
        EXPECT_FALSE(processes[i].commandLine);
        EXPECT_EQ(processes[i].creationTime, 0u);
        EXPECT_TRUE(processes[i].modules.empty());
    }
    // The rest is the host's.
    EXPECT_TRUE(snapshot.replayed);
    EXPECT_EQ(snapshot.ownProcessId, 2u);
    EXPECT_EQ(snapshot.backEnd, "toolhelp");
    ASSERT_TRUE(snapshot.firewall);
    EXPECT_EQ(snapshot.firewall->state, FirewallState::On);
}

TEST_F(ReplaySource, NoProcessesWithoutTheFileOrWithoutAUsableBackEnd)
{
    // Before processes.txt exists, the process list is present but empty rather than absent.
    Snapshot snapshot = Collect(Everything());
    ASSERT_TRUE(snapshot.processes);
    EXPECT_TRUE(snapshot.processes->empty());

    // A walk needs a back end, replayed or not.
    Write("processes.txt", "a.exe\r\n");
    // Every back end in this replacement list carries false in its last field, so no usable one
    // remains and the file's a.exe is not listed.
    m_host.BackEndList() = {{1, "psapi", L"Use PSAPI", false}, {2, "toolhelp", L"Use Toolhelp", false}};
    snapshot = Collect(Everything());
    ASSERT_TRUE(snapshot.processes);
    EXPECT_TRUE(snapshot.processes->empty());
}

TEST_F(ReplaySource, VersionTextsComeFromTheFileWhateverTheRequest)
{
    Write("processes.txt", "a.exe (Company A / Description A)\n");
    // The request runs once with version texts off and once with them on, and both runs must yield
    // the file's texts.
    for (const bool versionTexts : {false, true}) {
        CollectRequest request;
        request.versionTexts = versionTexts;
        const Snapshot snapshot = Collect(request);
        ASSERT_EQ(snapshot.processes->size(), 1u);
        EXPECT_EQ(snapshot.processes->at(0).company, L"Company A") << versionTexts;
        EXPECT_EQ(snapshot.processes->at(0).description, L"Description A") << versionTexts;
    }
}

TEST_F(ReplaySource, TextsAreWidenedFromTheCodePageAndNamesCutTo255Utf16Units)
{
    // A character above U+FFFF is two UTF-16 units: the cut never splits it, and
    // counts it as two also where wide text is UTF-32.
    std::string astral = std::string(254, 'n') + "\xf0\x9f\x98\x80";  // 254 + 😀
    // The first line has a UTF-8 name and an empty description after " / ". The 300-character name
    // is cut to 255. For the third name, the astral character would need units 255 and 256, so it
    // is dropped whole, leaving 254.
    Write("processes.txt", "caf\xc3\xa9.exe (Soci\xc3\xa9t\xc3\xa9 / )\n" + std::string(300, 'n') + "\n" + astral + "\n");
    const Snapshot snapshot = Collect(CollectRequest{});
    ASSERT_EQ(snapshot.processes->size(), 3u);
    EXPECT_EQ(snapshot.processes->at(0).name, L"caf\u00e9.exe");
    EXPECT_EQ(snapshot.processes->at(0).company, L"Soci\u00e9t\u00e9");
    EXPECT_EQ(snapshot.processes->at(1).name, std::wstring(255, L'n'));
    EXPECT_EQ(snapshot.processes->at(2).name, std::wstring(254, L'n'));

    // A lone E9 byte is not valid UTF-8, but under Latin-1 it widens to U+00E9 as well.
    Write("processes.txt", "caf\xe9.exe\n");
    const Snapshot latin1 = Collect(CollectRequest{}, sys::Latin1CodePage());
    EXPECT_EQ(latin1.processes->at(0).name, L"caf\u00e9.exe");
}

// The mark of a file chooses its code page over the one given, for the process texts
// as for the services; a file of NULs is still replayed, with one warning for it.
TEST_F(ReplaySource, MarkedFilesAreReadInTheirOwnEncodingAndNulFilesWarned)
{
    // The UTF-8 byte order mark makes the file read as UTF-8 even though Latin-1 is given, so C3
    // A9 becomes a single character.
    Write("processes.txt", "\xEF\xBB\xBF" "caf\xC3\xA9.exe (Soci\xC3\xA9t\xC3\xA9 / D)\n");
    // The UTF-16 big-endian mark FE FF is followed by the units 0053 and 00E9, which the test
    // expects as "Sé" with no warning.
    Write("services.txt", std::string("\xFE\xFF\0S\0\xE9", 6));
    CollectRequest request;
    request.services = true;
    Snapshot snapshot = Collect(request, sys::Latin1CodePage());
    ASSERT_EQ(snapshot.processes->size(), 1u);
    EXPECT_EQ(snapshot.processes->at(0).name, L"caf\u00e9.exe");
    EXPECT_EQ(snapshot.processes->at(0).company, L"Soci\u00e9t\u00e9");
    ASSERT_EQ(snapshot.services->size(), 1u);
    EXPECT_EQ(snapshot.services->at(0).name, L"S\u00e9");
    EXPECT_TRUE(snapshot.inputWarnings.empty());

    // This file has no mark, so each byte widens through Latin-1 and the NULs stay in the text.
    // The newline splits it into "S\0v\0c\0" and a lone NUL, giving two services.
    Write("services.txt", std::string("S\0v\0c\0\n\0", 8));
    snapshot = Collect(request, sys::Latin1CodePage());
    EXPECT_EQ(snapshot.inputWarnings,
              std::vector<std::wstring>{L"services.txt is not text (it holds NUL bytes): read as 8-bit text"});
    ASSERT_EQ(snapshot.services->size(), 2u);
    EXPECT_EQ(snapshot.services->at(0).name, std::wstring(L"S\0v\0c\0", 6));
}

TEST_F(ReplaySource, ServicesComeFromBothFilesOnlyWhenAskedFor)
{
    Write("services.txt", "Alpha\nBeta\n");
    // services.txt gives Alpha and Beta with no process. The "-- " lines under a.exe tie Beta and
    // Gamma to its id 1, and Beta is listed once rather than twice, so three services result.
    Write("processes.txt", "a.exe\n-- Beta\n-- Gamma\n");
    CollectRequest request;
    request.services = true;
    Snapshot snapshot = Collect(request);
    ASSERT_TRUE(snapshot.services);
    ASSERT_EQ(snapshot.services->size(), 3u);
    EXPECT_EQ(snapshot.services->at(0).name, L"Alpha");
    EXPECT_EQ(snapshot.services->at(0).processId, 0u);
    EXPECT_EQ(snapshot.services->at(1).processId, 1u);
    EXPECT_EQ(snapshot.services->at(2).name, L"Gamma");
    // Services from the files carry no state, so they report Unknown.
    EXPECT_EQ(snapshot.services->at(2).state, ServiceState::Unknown);
    // The host's service manager and process walk are not asked.
    EXPECT_FALSE(m_host.LastRequest().services);
    EXPECT_FALSE(m_host.LastRequest().processes);

    // "Services only" walks no process, but processes.txt still places its services.
    request.processes = false;
    snapshot = Collect(request);
    // Processes not asked for are absent, which differs from the empty list an asked-for walk
    // gives.
    EXPECT_FALSE(snapshot.processes);
    ASSERT_EQ(snapshot.services->size(), 3u);
    EXPECT_EQ(snapshot.services->at(1).processId, 1u);

    // Without services asked for there are none, not even the host's.
    snapshot = Collect(CollectRequest{});
    EXPECT_FALSE(snapshot.services);
}

TEST_F(ReplaySource, EachListingReadsTheFilesAfresh)
{
    Write("processes.txt", "a.exe\nb.exe\n");
    // One source collects twice, with processes.txt rewritten in between. The second snapshot must
    // show only c.exe, so nothing read the first time is reused.
    CReplaySource replay(m_host, m_dir, sys::Utf8CodePage());
    std::ostringstream messages;
    Snapshot first;
    replay.Collect(CollectRequest{}, first, messages);
    Write("processes.txt", "c.exe\n");
    Snapshot second;
    replay.Collect(CollectRequest{}, second, messages);
    ASSERT_EQ(first.processes->size(), 2u);
    ASSERT_EQ(second.processes->size(), 1u);
    EXPECT_EQ(second.processes->at(0).name, L"c.exe");
}

}  // namespace
