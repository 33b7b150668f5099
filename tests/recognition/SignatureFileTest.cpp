// SPDX-License-Identifier: GPL-2.0-or-later
// The user's signature files: what a good file gives, how a bad one is refused (one
// message with the file and line, nothing half-loaded), where the user's own file is,
// and the order in which the rows come after the given ones.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "text/Utf8.h"
#include "recognition/Matching.h"
#include "recognition/SignatureFile.h"
#include "recognition/SignatureSources.h"

namespace fs = std::filesystem;

namespace {

using ST = SignatureTable;
using MK = MatchKind;

// Turns wide reasons and paths into UTF-8 so they can be streamed into gtest failure messages.
std::string Narrow(const std::wstring& text)
{
    return sys::WideToUtf8(text);
}

TEST(ParseSignatureText, ReadsEveryTableAndKindInOrder)
{
    const std::string text =
        "\xEF\xBB\xBF# my products\n"
        "antivirus\tmydaemon\tMy Antivirus\twhole\r\n"
        "\n"
        "   \t \n"
        "firewall\twall-\tMy Wall\tprefix\n"
        "antispyware\tspyhunter.exe\tSpyHunter\tsubstring\n"
        "company\tExample Security\t\n"
        "company\tOther Labs\tOther AV\n"
        "service\tMy Service \tMy Vendor\n"
        "  # an indented hash is no comment marker, but a blank line before it is fine\n";
    std::vector<SignatureFileRow> rows;
    std::size_t line = 0;
    std::wstring reason;
    // The last line is bad on purpose: check the good part first.
    const std::string good = text.substr(0, text.rfind("  #"));
    ASSERT_TRUE(ParseSignatureText(good, rows, line, reason)) << Narrow(reason);
    ASSERT_EQ(rows.size(), 6u);
    const struct {
        ST table;
        const wchar_t* fragment;
        const wchar_t* label;
        MK kind;
    } expected[] = {
        {ST::Antivirus, L"mydaemon", L"My Antivirus", MK::WholeName},
        {ST::Firewall, L"wall-", L"My Wall", MK::Prefix},
        {ST::Antispyware, L"spyhunter.exe", L"SpyHunter", MK::Substring},
        {ST::Company, L"Example Security", L"", MK::Substring},
        {ST::Company, L"Other Labs", L"Other AV", MK::Substring},
        // Blanks belong to the column.
        {ST::Service, L"My Service ", L"My Vendor", MK::Substring},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].table, expected[i].table) << i;
        EXPECT_EQ(rows[i].row.fragment, expected[i].fragment) << i;
        EXPECT_EQ(rows[i].row.label, expected[i].label) << i;
        EXPECT_EQ(rows[i].row.kind, expected[i].kind) << i;
    }

    EXPECT_FALSE(ParseSignatureText(text, rows, line, reason));
    EXPECT_EQ(line, 10u);
    EXPECT_EQ(rows.size(), 6u);
}

struct BadCase {
    const char* text;
    std::size_t line;
    const wchar_t* reason;  // a part of the reason
};

TEST(ParseSignatureText, RefusesABadLineWithItsNumberAndKeepsNothingOfTheFile)
{
    const std::string good = "antivirus\tgood.exe\tGood\n";
    // 256 characters is one over the limit and 255 exactly at it, so the pair checks the boundary
    // from both sides.
    const std::string longFragment(256, 'x');
    const std::string longestFragment(255, 'x');
    // Each pair is a bad line and a piece of the reason expected for it; the case-sensitive table
    // name and match kind show that only the exact lower-case words are taken.
    const std::string cases[][2] = {
        {"firewal\tx.exe\tX\n", "unknown table 'firewal'"},
        {"Firewall\tx.exe\tX\n", "unknown table 'Firewall'"},
        {"antivirus\tx.exe\n", "missing column"},
        {"antivirus x.exe X\n", "missing column"},
        {"antivirus\tx.exe\tX\twhole\textra\n", "too many columns"},
        {"antivirus\t\tX\n", "empty fragment"},
        {"antivirus\tx.exe\t\n", "empty label"},
        {"service\tsvc\t\n", "empty label"},
        {"antivirus\tx.exe\tX\tWhole\n", "unknown match kind 'Whole'"},
        {"antivirus\t" + longFragment + "\tX\n", "fragment longer than 255 characters"},
        {"antivirus\tx.exe\t" + longFragment + "\n", "label longer than 255 characters"},
        {"antivirus\tx\x1b[31m.exe\tX\n", "fragment holds a control character"},
        {"antivirus\tx.exe\tX\x1b]0;owned\x07\n", "label holds a control character"},
        {"antivirus\tcaf\xe9.exe\tX\n", "not UTF-8"},
        {"antivirus\t\xc0\xae.exe\tX\n", "not UTF-8"},        // overlong
        {"antivirus\t\xed\xa0\x80.exe\tX\n", "not UTF-8"},    // a surrogate
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c[1]);
        // The vector starts with one element, so the size check proves that a refusal neither
        // clears what was there nor keeps the good line before the bad one.
        std::vector<SignatureFileRow> rows(1);
        std::size_t line = 0;
        std::wstring reason;
        // The bad line sits third, after a good line and a comment, with a good line after it; the
        // comment still counts toward the reported line number.
        EXPECT_FALSE(ParseSignatureText(good + "# comment\n" + c[0] + good, rows, line, reason));
        EXPECT_EQ(line, 3u);
        EXPECT_NE(reason.find(sys::Utf8ToWide(c[1])), std::wstring::npos) << Narrow(reason);
        EXPECT_EQ(rows.size(), 1u) << "the good lines before the bad one were taken";
    }

    // The longest text that a record holds is fine; so is text beyond ASCII.
    std::vector<SignatureFileRow> rows;
    std::size_t line = 0;
    std::wstring reason;
    // A 255-character fragment is accepted, and the UTF-8 label comes back decoded into the wide
    // characters expected below.
    EXPECT_TRUE(ParseSignatureText("antivirus\t" + longestFragment + "\t\xc3\xa9t\xc3\xa9\n", rows, line, reason));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].row.label, L"\u00e9t\u00e9");
}

class SignatureFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A folder named after the running test keeps tests apart, and removing it first drops
        // anything left by an earlier run that stopped before TearDown.
        m_dir = fs::temp_directory_path() /
                ("kestrove-signatures-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        // The user's own file is in one of them, by the build's system.
        m_environment[L"XDG_CONFIG_HOME"] = PathText(m_dir / "config");
        m_environment[L"APPDATA"] = PathText(m_dir / "appdata");
    }

    // The test's environment, where the user's own file is looked for.
    EnvironmentLookup Environment() const
    {
        // The lambda captures this, so it reads m_environment at each call, and a test that
        // changes a variable afterwards sees the new value; an unset name reads as an empty
        // string, just like an empty variable.
        return [this](const wchar_t* name) {
            const auto found = m_environment.find(name);
            return found != m_environment.end() ? found->second : std::wstring();
        };
    }

    SignatureSources Sources(std::vector<fs::path> files, bool givenOnly = false) const
    {
        return {givenOnly, std::move(files), true, Environment()};
    }

    void TearDown() override { fs::remove_all(m_dir); }

    fs::path Write(const fs::path& relative, const std::string& text) { return WriteAt(m_dir / relative, text); }

    // Writes to wherever the user's own file resolves under the current test environment, creating
    // its parent folders.
    fs::path WriteUserFile(const std::string& text) { return WriteAt(UserSignatureFile(Environment()), text); }

    static fs::path WriteAt(const fs::path& path, const std::string& text)
    {
        fs::create_directories(path.parent_path());
        // Binary mode writes the text byte for byte, so line endings stay exactly as given on
        // every system.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    static std::vector<std::wstring> Fragments(const CSignatureTables& tables, ST table)
    {
        std::vector<std::wstring> fragments;
        const auto& rows = tables.Rows(table);
        // Counting starts after the built-in rows, so the result holds only rows appended from
        // files, in table order.
        for (std::size_t row = CSignatureTables::BuiltIn().Rows(table).size(); row < rows.size(); ++row) {
            fragments.push_back(rows[row].fragment);
        }
        return fragments;
    }

    std::map<std::wstring, std::wstring> m_environment;
    fs::path m_dir;
};

TEST_F(SignatureFiles, TheUsersFileFollowsTheCommandLineFilesAfterTheBuiltInRows)
{
    // The user's file repeats the service fragment with another vendor, which shows which file's
    // row comes first.
    const fs::path first = Write("first.tsv", "antivirus\tfirst\tFirst\twhole\nservice\tFirstSvc\tFirst\n");
    const fs::path second = Write("second.tsv", "antivirus\tsecond\tSecond\twhole\n");
    WriteUserFile("antivirus\tmine\tMine\twhole\nservice\tFirstSvc\tMine\n");

    std::wstring message;
    const auto tables = BuildSignatureTables(Sources({first, second}), message);
    ASSERT_TRUE(tables.has_value()) << Narrow(message);
    // Command-line files come in the order named, and the user's own file follows them.
    EXPECT_EQ(Fragments(*tables, ST::Antivirus), (std::vector<std::wstring>{L"first", L"second", L"mine"}));
    // The given rows and the built-in ones lead, unchanged.
    EXPECT_EQ(tables->Rows(ST::Antivirus)[6].fragment, L"avp.exe");

    // A service takes the first row that matches it.
    RecognitionCounters counters(*tables);
    // The first file's row comes before the user's, so its vendor is the one returned for the
    // shared fragment.
    const auto match = MatchService(*tables, L"FirstSvc", counters);
    ASSERT_TRUE(match.has_value());
    EXPECT_EQ(match->vendor, L"First");
    // The whole-name row "mine" matches the last part of the path, and it is the only row to do
    // so.
    EXPECT_EQ(MatchProcessName(*tables, L"/usr/sbin/mine", false, counters).size(), 1u);
}

TEST_F(SignatureFiles, AMissingUsersFileIsNoErrorButAMissingNamedFileIs)
{
    std::wstring message;
    // With no file named and no user's file in the temporary configuration, building succeeds and
    // appends nothing.
    const auto tables = BuildSignatureTables(Sources({}), message);
    ASSERT_TRUE(tables.has_value()) << Narrow(message);
    EXPECT_TRUE(Fragments(*tables, ST::Antivirus).empty());

    const fs::path absent = m_dir / "absent.tsv";
    EXPECT_FALSE(BuildSignatureTables(Sources({absent}), message).has_value());
    // The message starts with the missing file's path followed by a colon and a space.
    EXPECT_EQ(message.rfind(PathText(absent) + L": ", 0), 0u) << Narrow(message);
}

TEST_F(SignatureFiles, ABadFileRefusesEveryFileWithOneMessageNamingItsLine)
{
    const fs::path good = Write("good.tsv", "antivirus\tgood\tGood\n");
    const fs::path bad = Write("bad.tsv", "# mine\nantivirus\tfine\tFine\nantivirus\tbroken\n");
    std::wstring message;
    EXPECT_FALSE(BuildSignatureTables(Sources({good, bad}), message).has_value());
    // The single message names only the bad file and its third line (the comment line counts too),
    // and no tables are returned, even though the good file was fine.
    EXPECT_EQ(message, PathText(bad) + L":3: missing column: expected table, fragment and label, separated by tabs");

    // The user's own file, when it is there, must be good too.
    const fs::path mine = WriteUserFile("virus\tx\tX\n");
    EXPECT_FALSE(BuildSignatureTables(Sources({good}), message).has_value());
    EXPECT_EQ(message,
              PathText(mine) + L":1: unknown table 'virus' (firewall, antivirus, antispyware, company or service)");
}

TEST_F(SignatureFiles, FoldersAndHugeFilesAreRefused)
{
    std::vector<SignatureFileRow> rows;
    std::wstring message;
    SignatureFileOutcome outcome = SignatureFileOutcome::Missing;
    // The outcome starts out as Missing, so the check shows that reading a folder sets it to
    // Refused.
    EXPECT_FALSE(ReadSignatureFile(m_dir, rows, message, outcome));
    EXPECT_EQ(outcome, SignatureFileOutcome::Refused);
    EXPECT_NE(message.find(L"is a folder"), std::wstring::npos);

    std::string big;
    // The loop stops only once the text is larger than kSignatureFileLimit, and it holds only
    // comment lines, so only the size can cause the refusal.
    while (big.size() <= kSignatureFileLimit) {
        big += "# a long comment line to fill the file up with................................\n";
    }
    EXPECT_FALSE(ReadSignatureFile(Write("big.tsv", big), rows, message, outcome));
    EXPECT_EQ(outcome, SignatureFileOutcome::Refused);
    EXPECT_NE(message.find(L"larger than 4 MiB"), std::wstring::npos) << Narrow(message);
    // A file refused for its size contributes no rows.
    EXPECT_TRUE(rows.empty());
}

TEST_F(SignatureFiles, GivenOnlyTakesNoOtherRowAndReadsNoFile)
{
    // A garbage user's file together with a missing named file would each refuse a normal build;
    // success here shows that neither is read.
    WriteUserFile("this is not a signature file\n");
    std::wstring message;
    const auto tables = BuildSignatureTables(Sources({m_dir / "absent.tsv"}, true), message);
    ASSERT_TRUE(tables.has_value()) << Narrow(message);
    for (ST table : {ST::Firewall, ST::Antivirus, ST::Antispyware, ST::Company, ST::Service}) {
        // Each table holds only the given rows, not even the built-in rows that follow them.
        EXPECT_EQ(tables->Rows(table).size(), CSignatureTables::GivenRows(table));
    }
}

TEST_F(SignatureFiles, TheUsersFileIsWhereXdgAndWindowsSayItIs)
{
    // An absolute XDG_CONFIG_HOME wins over HOME, and the file is kestrove/signatures.tsv beneath
    // it.
    m_environment[L"XDG_CONFIG_HOME"] = L"/home/alice/.settings";
    m_environment[L"HOME"] = L"/home/alice";
    EXPECT_EQ(XdgSignatureFile(Environment()), fs::path("/home/alice/.settings") / "kestrove" / "signatures.tsv");
    // A relative or empty XDG_CONFIG_HOME is to be ignored.
    for (const wchar_t* value : {L"relative/config", L""}) {
        m_environment[L"XDG_CONFIG_HOME"] = value;
        // For a relative or empty value, the lookup falls back to .config under HOME.
        EXPECT_EQ(XdgSignatureFile(Environment()), fs::path("/home/alice") / ".config" / "kestrove" / "signatures.tsv");
    }
    m_environment[L"HOME"] = L"";
    // With no usable XDG_CONFIG_HOME and an empty HOME, the path comes back empty, so no user's
    // file is looked for.
    EXPECT_TRUE(XdgSignatureFile(Environment()).empty());

    m_environment[L"APPDATA"] = L"C:\\Users\\alice\\AppData\\Roaming";
    // Under APPDATA the folder name is capitalised, unlike the XDG one.
    EXPECT_EQ(AppDataSignatureFile(Environment()),
              fs::path("C:\\Users\\alice\\AppData\\Roaming") / "Kestrove" / "signatures.tsv");
    m_environment[L"APPDATA"] = L"";
    EXPECT_TRUE(AppDataSignatureFile(Environment()).empty());
}

#ifndef _WIN32
// A HOME left pointing at another user's folder (su without "-", setpriv): the user's
// own file there cannot be reached. That is no reason to refuse to list; it is skipped
// with one warning. The test reaches a folder it may not enter by running the read
// as nobody when it runs as root (who may enter any folder).
TEST_F(SignatureFiles, AUsersFileOutOfReachIsSkippedWithOneWarningNotRefused)
{
    const fs::path locked = m_dir / "locked";
    fs::create_directories(locked / "kestrove");
    std::ofstream(locked / "kestrove" / "signatures.tsv") << "antivirus\tmine\tMine\n";
    // The folder is left open to its owner only, so a process under another identity cannot enter
    // it.
    fs::permissions(locked, fs::perms::owner_all);  // 0700: nobody else may enter
    m_environment[L"XDG_CONFIG_HOME"] = PathText(locked);

    // Permission bits do not stop root, so root must run the read as another user; any other user
    // shuts itself out of the folder instead.
    const bool root = ::geteuid() == 0;
    if (!root) {
        fs::permissions(locked, fs::perms::none);  // not root: take the way in from ourselves
    }
    // Forking keeps the change of identity out of the test process; the child reports back through
    // its exit code alone.
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // Groups are cleared and the group id is changed before the user id, since that order
        // needs privileges that are lost once the user id changes.
        if (root && (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
                     ::setresuid(65534, 65534, 65534) != 0)) {
            ::_exit(10);
        }
        std::wstring message;
        std::vector<std::wstring> warnings;
        const auto tables = BuildSignatureTables(Sources({}), message, &warnings);
        const bool skipped = tables.has_value() && Fragments(*tables, ST::Antivirus).empty();
        // The single warning must name the file and carry the system's reason; leaving off the
        // first letter matches either case of it.
        const bool warned = warnings.size() == 1 && warnings[0].find(L"signatures.tsv") != std::wstring::npos &&
                            warnings[0].find(L"ermission denied") != std::wstring::npos;
        ::_exit(skipped ? (warned ? 0 : 12) : 11);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Access is restored before the assertions, so the checks after them and the TearDown's
    // removal can enter the folder even if an assertion fails.
    fs::permissions(locked, fs::perms::owner_all);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: could not become nobody; 11: refused; 12: no single warning";

    // A file given by name that cannot be read still stops the listing, and one that
    // is there and damaged too.
    std::wstring message;
    // A named file that cannot be read still makes the build fail.
    EXPECT_FALSE(BuildSignatureTables(Sources({m_dir / "absent.tsv"}), message).has_value());
    // The user's file is reachable again, and its bad table name now refuses the build instead of
    // being skipped.
    WriteAt(locked / "kestrove" / "signatures.tsv", "virus\tx\tX\n");
    EXPECT_FALSE(BuildSignatureTables(Sources({}), message).has_value());
}
#endif

}  // namespace
