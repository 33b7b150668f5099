// SPDX-License-Identifier: GPL-2.0-or-later
#include "sources/emulation/EmulationInput.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "sources/emulation/EmulationLines.h"

namespace {

using Services = std::vector<std::pair<std::wstring, std::uint32_t>>;

// Reduces each entry to its name and process id, so expectations can be written as plain pairs.
Services Flatten(const ServiceList& services)
{
    Services out;
    for (const ServiceEntry& entry : services) {
        out.emplace_back(entry.name, entry.processId);
    }
    return out;
}

// Only the name and process id are set, and the rest of each entry keeps its default.
ServiceList MakeServices(const Services& entries)
{
    ServiceList out;
    for (const auto& [name, id] : entries) {
        out.push_back(ServiceEntry{name, id});
    }
    return out;
}

// Holds the compared fields of an EmulatedProcess, with == generated by the compiler, so that
// whole lists compare in one expectation.
struct ProcessFields {
    std::string name;
    std::string company;
    std::string description;
    std::int32_t number;
    bool operator==(const ProcessFields&) const = default;
};

// gtest finds this PrintTo by argument-dependent lookup and uses it to print values on a failed
// comparison.
void PrintTo(const ProcessFields& p, std::ostream* os)
{
    *os << "{\"" << p.name << "\", \"" << p.company << "\", \"" << p.description << "\", " << p.number << "}";
}

// The number is kept too, so the expectations check the numbering as well as the split.
std::vector<ProcessFields> Flatten(const EmulatedProcessList& processes)
{
    std::vector<ProcessFields> out;
    for (const EmulatedProcess& p : processes) {
        out.push_back({p.name, p.company, p.description, p.number});
    }
    return out;
}

// --- splitting a process line ---

struct ParseCase {
    const char* line;
    const char* name;
    const char* company;
    const char* description;
};

// Traced for "x.exe(Co / Desc)": the "(" stands at index 5 and the name takes the four characters
// before the one preceding it, "x.ex". Likewise the description starts two characters after "/",
// so "x.exe (Co /Desc)" loses its "D" and gives "esc".
const ParseCase kParseCases[] = {
    // The report's own shapes.
    {"C:\\WINDOWS\\explorer.exe (Microsoft Corporation / Windows Explorer)", "C:\\WINDOWS\\explorer.exe",
     "Microsoft Corporation", "Windows Explorer"},
    {"smss.exe", "smss.exe", "", ""},
    {"app.exe (Some Company / )", "app.exe", "Some Company", ""},
    {"vsmon.exe (Zone Labs)", "vsmon.exe", "", ""},
    {"", "", "", ""},
    // Show PID puts the id in front of the name.
    {"   4 C:\\x.exe (Co / Desc)", "   4 C:\\x.exe", "Co", "Desc"},
    // Path names with "/" that are not a company separator.
    {"/usr/sbin/sshd", "/usr/sbin/sshd", "", ""},
    {"/usr/lib/a b/daemon --flag=x/y", "/usr/lib/a b/daemon --flag=x/y", "", ""},
    {"/opt/app/bin/run (Zone Labs)", "/opt/app/bin/run", "", ""},
    {"/usr/lib/systemd/systemd (The Org / System manager)", "/usr/lib/systemd/systemd", "The Org",
     "System manager"},
    {"/usr/bin/x (A/B Corp / Tool)", "/usr/bin/x", "A/B Corp", "Tool"},
    // The split counts characters and does not look for the blanks.
    {"x.exe(Co / Desc)", "x.ex", "Co", "Desc"},
    {"x.exe (Co /Desc)", "x.exe", "Co", "esc"},
    {"x.exe (Co / Desc) trailing text", "x.exe", "Co", "Desc"},
    // Broken shapes: nothing may reach before the line or past its end.
    {"(Co / Desc)", "(Co / Desc)", "Co", "Desc"},
    {"(", "(", "", ""},
    {"a(", "", "", ""},
    {"x (Co /", "x", "Co", ""},
    {"x (Co / ", "x", "Co", ""},
    {"x (/", "x", "/", ""},
    {"x (Co / Desc", "x", "Co", "Desc"},
    {"x (a) b / c", "x", "a) b", "c"},
    {"x (/ y)", "x", "/ y)", "y"},
    {"x )(/", "x ", "/", ""},
    // A parenthesised folder followed by a path separator belongs to the name.
    {"C:\\Program Files (x86)\\Kaspersky Lab\\avpui.exe (AO Kaspersky Lab / Kaspersky)",
     "C:\\Program Files (x86)\\Kaspersky Lab\\avpui.exe", "AO Kaspersky Lab", "Kaspersky"},
    {"C:\\Program Files (x86)\\App\\app.exe", "C:\\Program Files (x86)\\App\\app.exe", "", ""},
    {"C:\\Program Files (x86)\\Zone Labs\\vsmon.exe (Zone Labs)", "C:\\Program Files (x86)\\Zone Labs\\vsmon.exe",
     "", ""},
    {"D:\\Apps (old)\\Tools (x64)\\t.exe (Co / Desc)", "D:\\Apps (old)\\Tools (x64)\\t.exe", "Co", "Desc"},
    {"/opt/My App (beta)/bin/run (The Org / Runner)", "/opt/My App (beta)/bin/run", "The Org", "Runner"},
    {"   4 C:\\Program Files (x86)\\x.exe (A/B Corp / Tool)", "   4 C:\\Program Files (x86)\\x.exe", "A/B Corp",
     "Tool"},
    // Any other ")" leaves the line as it was read before.
    {"C:\\Program Files (x86) \\odd.exe", "C:\\Program Files", "", ""},
    {"C:\\Program Files (x86)", "C:\\Program Files", "", ""},
    {"x (a)b\\ (Co / D)", "x", "a)b\\ (Co", "D)"},
};

TEST(ParseProcessLineTest, SplitsNameCompanyAndDescription)
{
    for (const ParseCase& c : kParseCases) {
        SCOPED_TRACE(c.line);
        // The number is handed through unchanged, whatever the line.
        const EmulatedProcess p = ParseProcessLine(c.line, 7);
        EXPECT_EQ(p.name, c.name);
        EXPECT_EQ(p.company, c.company);
        EXPECT_EQ(p.description, c.description);
        EXPECT_EQ(p.number, 7);
    }
}

TEST(ParseProcessLineTest, KeepsBytesOutsideAsciiAsTheyStand)
{
    // The line includes bytes that are not valid UTF-8 either, such as a lone 0xFF.
    const std::string line = "caf\xC3\xA9\xFF.exe (\xE9tude / \x80)";
    const EmulatedProcess p = ParseProcessLine(line, 1);
    // No decoding happens at this stage: name, company and description keep the raw bytes.
    EXPECT_EQ(p.name, "caf\xC3\xA9\xFF.exe");
    EXPECT_EQ(p.company, "\xE9tude");
    EXPECT_EQ(p.description, "\x80");
}

// --- lines ---

struct LinesCase {
    std::string text;
    // The expected lines are views into string literals.
    std::vector<std::string_view> lines;
};

TEST(EmulationLinesTest, SplitsAtLineFeeds)
{
    // A line feed ends a line, and one carriage return right before it is dropped. A lone carriage
    // return is text, a last line without a line feed still counts, and a final line feed adds no
    // empty line.
    const LinesCase cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"\n", {""}},
        {"a\r\nb", {"a", "b"}},
        {"a\n\nb\n", {"a", "", "b"}},
        {"\r\n\r\n", {"", ""}},
        {"a\r\r\n", {"a\r"}},
        {"a\rb\n", {"a\rb"}},
        {"a\r", {"a\r"}},
        {std::string("a\0b\nc", 5), {std::string_view("a\0b", 3), "c"}},
    };
    for (const LinesCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(SplitLines(c.text), c.lines);
    }
}

TEST(EmulationLinesTest, PiecesGiveTheSameLinesAsTheWholeText)
{
    const std::string texts[] = {
        "a\r\nb", "a\n\nb\n", "\r\n\r\n", "a\r\r\n", "a\rb\n", "a\r", "one\r\ntwo\nthree\r", "\n\n\r",
    };
    for (const std::string& text : texts) {
        // The whole-text split is the reference that each piecewise feed must match.
        const std::vector<std::string_view> expected = SplitLines(text);
        // Every way of cutting the text in two, and pieces of every size.
        for (std::size_t piece = 1; piece <= text.size(); ++piece) {
            // first runs from 0, an empty first piece, to the whole text, and the rest follows in
            // pieces of the given size. With "a\r\nb" and first at 2, the carriage return ends one
            // piece and its line feed starts the next, so the splitter must hold the carriage
            // return until it sees what follows.
            for (std::size_t first = 0; first <= text.size(); ++first) {
                SCOPED_TRACE(testing::PrintToString(text) + " first " + std::to_string(first) + " piece " +
                             std::to_string(piece));
                std::vector<std::string> lines;
                // Each line is copied into its own string, so the results outlive the views passed
                // to the callback.
                const auto collect = [&lines](std::string_view line) { lines.emplace_back(line); };
                CLineSplitter splitter;
                splitter.Feed(std::string_view(text).substr(0, first), collect);
                for (std::size_t at = first; at < text.size(); at += piece) {
                    splitter.Feed(std::string_view(text).substr(at, piece), collect);
                }
                // Hands over the last line when the text has no final line feed.
                splitter.Finish(collect);
                // The lines are compared as views because SplitLines returns views.
                ASSERT_EQ(std::vector<std::string_view>(lines.begin(), lines.end()), expected);
            }
        }
    }
}

// --- services.txt ---

TEST(ReadServicesTextTest, AppendsOneEntryPerLineWithIdZero)
{
    // The existing entry keeps its place and id. The empty line between adds an entry with an
    // empty name, and "last" counts without a line feed.
    ServiceList services = MakeServices({{L"Live", 12}});
    ReadServicesText("Alpha\r\n\r\nBeta Service\nlast", services);
    EXPECT_EQ(Flatten(services),
              (Services{{L"Live", 12}, {L"Alpha", 0}, {L"", 0}, {L"Beta Service", 0}, {L"last", 0}}));
}

TEST(ReadServicesTextTest, EmptyTextAddsNothing)
{
    ServiceList services = MakeServices({{L"Live", 12}});
    ReadServicesText("", services);
    // Nothing is appended, and the existing entry is untouched.
    EXPECT_EQ(Flatten(services), (Services{{L"Live", 12}}));
}

// --- processes.txt ---

TEST(ReadProcessesTextTest, ProcessLinesAreNumberedAndServiceLinesAssignTheLastNumber)
{
    ServiceList services = MakeServices({{L"A", 0}, {L"B", 0}, {L"A", 0}, {L"Late", 0}});
    // The read replaces this stale process, as the expected list shows.
    EmulatedProcessList processes = {ParseProcessLine("stale.exe", 99)};

    const std::string text =
        "-- First\r\n"                      // before any process: id 0, appended
        "p1.exe (Co / D)\r\n"               // 1
        "-- B\r\n"                          // B keeps its place, gets 1
        "-- New\r\n"                        // only here: appended with 1
        "\r\n"                              // an empty process line: 2
        "-- A\r\n"                          // the first "A" gets 2, the second stays 0
        "p3\n"                              // 3
        "-- New\n"                          // the later process wins: 3
        "-- b\n"                            // another case: a second entry
        "-\n"                               // too short: an empty name
        "--\n"                              // the same empty name
        "---\n"                             // exactly the prefix: the same empty name
        "-- Late";                          // no final line feed
    ReadProcessesText(text, processes, services);

    // The three process lines are numbered from 1 in order, and the stale entry is gone.
    EXPECT_EQ(Flatten(processes), (std::vector<ProcessFields>{
                                      {"p1.exe", "Co", "D", 1},
                                      {"", "", "", 2},
                                      {"p3", "", "", 3},
                                  }));
    // Existing entries keep their places, and names not found are appended in the order first met.
    // Only the first of the two "A" entries is updated, and case matters, so "b" is not "B".
    EXPECT_EQ(Flatten(services), (Services{
                                     {L"A", 2},
                                     {L"B", 1},
                                     {L"A", 0},
                                     {L"Late", 3},
                                     {L"First", 0},
                                     {L"New", 3},
                                     {L"b", 3},
                                     {L"", 3},
                                 }));
}

TEST(ReadProcessesTextTest, ServiceLineBeforeAnyProcessMatchesExistingEntryWithIdZero)
{
    ServiceList services = MakeServices({{L"Early", 5}});
    EmulatedProcessList processes;
    ReadProcessesText("-- Early\nproc\n", processes, services);
    // A service line before any process sets the existing entry to id 0, replacing its 5, and
    // appends nothing.
    EXPECT_EQ(Flatten(services), (Services{{L"Early", 0}}));
    EXPECT_EQ(Flatten(processes), (std::vector<ProcessFields>{{"proc", "", "", 1}}));
}

TEST(ReadProcessesTextTest, EmptyTextEmptiesTheProcessesAndKeepsTheServices)
{
    ServiceList services = MakeServices({{L"S", 4}});
    EmulatedProcessList processes = {ParseProcessLine("old", 1)};
    ReadProcessesText("", processes, services);
    // An empty text still replaces the list, leaving it empty.
    EXPECT_TRUE(processes.empty());
    EXPECT_EQ(Flatten(services), (Services{{L"S", 4}}));
}

TEST(ReadProcessesTextTest, AnEntryAppendedByAServiceLineIsFoundByALaterOne)
{
    // Many names so that the look-up has to keep its index up to date while the list
    // grows (and moves in memory).
    ServiceList services;
    EmulatedProcessList processes;
    std::string text;
    // Round i adds process p_i with number i+1, names the new s_i, then names s_(i/2) again. That
    // entry already exists because i/2 <= i, so 300 entries result. Traced for s5: it is named by
    // p5 and again by p10 and p11, so its id is 12.
    for (int i = 0; i < 300; ++i) {
        text += "p" + std::to_string(i) + "\n-- s" + std::to_string(i) + "\n-- s" + std::to_string(i / 2) + "\n";
    }
    ReadProcessesText(text, processes, services);
    ASSERT_EQ(processes.size(), 300u);
    ASSERT_EQ(services.size(), 300u);
    for (std::size_t i = 0; i < services.size(); ++i) {
        EXPECT_EQ(services[i].name, L"s" + std::to_wstring(i));
        // s(i) is last named after p(2i+1) when that exists, else after p(i).
        const std::size_t last = 2 * i + 1 < 300 ? 2 * i + 1 : i;
        EXPECT_EQ(services[i].processId, last + 1) << i;
    }
}

TEST(ReadProcessesTextTest, ManyEntriesWithTwinsGiveTheNumberToTheFirstTwin)
{
    constexpr std::size_t kNames = 1000;
    ServiceList services;
    // Two rounds give each name a twin: entries 0 to 999, then the same names again at 1000 to
    // 1999.
    for (int round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < kNames; ++i) {
            services.push_back(ServiceEntry{L"svc " + std::to_wstring(i), 77});
        }
    }
    std::string text;
    for (std::size_t i = 0; i < kNames; i += 3) {
        // Every third name follows its own process line. "svc 3" follows the second one, so its
        // first twin gets 2, which is 3 / 3 + 1.
        text += "p\n-- svc " + std::to_string(i) + "\n";
    }
    EmulatedProcessList processes;
    ReadProcessesText(text, processes, services);
    ASSERT_EQ(services.size(), 2 * kNames);
    for (std::size_t i = 0; i < services.size(); ++i) {
        // Second twins and names that were never mentioned keep 77.
        const std::uint32_t expected = i < kNames && i % 3 == 0 ? static_cast<std::uint32_t>(i / 3 + 1) : 77;
        EXPECT_EQ(services[i].processId, expected) << i;
    }
}

TEST(ReadProcessesTextTest, ARefillLeavesNothingOfTheRecordsBefore)
{
    ServiceList services;
    EmulatedProcessList processes;
    // Long fields come first, so any leftover of them would show in the shorter records of the
    // second read.
    ReadProcessesText("a-long-process-name.exe (Long Company Name / Long Description)\nb (X / Y)\nc\n", processes,
                      services);
    ASSERT_EQ(processes.size(), 3u);
    ReadProcessesText("short\nd (Co / D)", processes, services);
    // The numbering starts at 1 again.
    EXPECT_EQ(Flatten(processes), (std::vector<ProcessFields>{{"short", "", "", 1}, {"d", "Co", "D", 2}}));
}

TEST(ReadProcessesTextTest, NamesBeyondAsciiFindTheirEntries)
{
    // Entries from a live scan or services.txt may hold any wide text; duplicates keep
    // the first one in charge.
    ServiceList services = MakeServices({
        {L"\u03A9 Guard", 9},
        {L"caf\u00E9", 9},
        {L"\u03A9 Guard", 9},
        {L"plain", 9},
        {L"caf\u00E9", 9},
    });
    EmulatedProcessList processes;
    // "caf\xC3\xA9 " with a trailing blank and the lower-case "guard" match no entry exactly, so
    // they are appended with 2. Each existing name updates only its first twin.
    ReadProcessesText("p1\n-- \xCE\xA9 Guard\np2\n-- caf\xC3\xA9\n-- plain\n-- caf\xC3\xA9 \n-- \xCE\xA9 guard\n",
                      processes, services, sys::Utf8CodePage());
    EXPECT_EQ(Flatten(services), (Services{
                                     {L"\u03A9 Guard", 1},
                                     {L"caf\u00E9", 2},
                                     {L"\u03A9 Guard", 9},
                                     {L"plain", 2},
                                     {L"caf\u00E9", 9},
                                     {L"caf\u00E9 ", 2},
                                     {L"\u03A9 guard", 2},
                                 }));
}

// --- code page ---

TEST(EmulationCodePageTest, ServiceNamesAreWidenedInTheGivenCodePage)
{
    {
        // UTF-8: every undecodable byte becomes U+FFFD.
        ServiceList services;
        EmulatedProcessList processes;
        // Each bad byte gives its own U+FFFD, so 0xFF and 0xFE make two.
        ReadServicesText("caf\xC3\xA9\nbad\xFF\xFEx", services, sys::Utf8CodePage());
        // The name read from services.txt is found and gets 1. The lone 0xC3 before "(" becomes
        // one U+FFFD, and that new name is appended with 1.
        ReadProcessesText("p\n-- \xC3(\n-- caf\xC3\xA9", processes, services, sys::Utf8CodePage());
        EXPECT_EQ(Flatten(services),
                  (Services{{L"caf\u00E9", 1}, {L"bad\uFFFD\uFFFDx", 0}, {L"\uFFFD(", 1}}));
    }
    {
        ServiceList services;
        EmulatedProcessList processes;
        // In ISO 8859-1 every byte is one character, so the UTF-8 form of the same name widens to
        // two characters, finds no entry and is appended.
        ReadServicesText("caf\xE9", services, sys::Latin1CodePage());
        ReadProcessesText("p\n-- caf\xE9\n-- caf\xC3\xA9", processes, services, sys::Latin1CodePage());
        EXPECT_EQ(Flatten(services), (Services{{L"caf\u00E9", 1}, {L"caf\u00C3\u00A9", 1}}));
    }
}

// --- what the text's first bytes declare ---

// The bytes of a literal, NULs and all, without its terminating NUL.
template <std::size_t N>
std::string Bytes(const char (&literal)[N])
{
    // N - 1 drops the terminator. Passing a length keeps the NULs inside, which a plain const
    // char* would stop at.
    return std::string(literal, N - 1);
}

// The readers are given ISO 8859-1, so that a byte order mark read as text, or UTF-8
// read in the code page, shows as the wrong characters.
TEST(EmulationEncodingTest, ByteOrderMarksChooseHowTheTextIsRead)
{
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::wstring> names;
    };
    const Case cases[] = {
        {"UTF-8 mark dropped, the rest UTF-8", "\xEF\xBB\xBF" "caf\xC3\xA9\r\nx", {L"caf\u00E9", L"x"}},
        {"UTF-16 LE with a pair", Bytes("\xFF\xFE" "c\0a\0f\0\xE9\0\r\0\n\0\x3D\xD8\x00\xDE"),
         {L"caf\u00E9", L"\U0001F600"}},
        {"UTF-16 BE", Bytes("\xFE\xFF\0a\0\n\0b"), {L"a", L"b"}},
        {"UTF-16: a lone surrogate and half a unit", Bytes("\xFF\xFE\x00\xD8" "a\0" "b"),
         {L"\uFFFDa\uFFFD"}},
        {"a mark after the start is text", "a\n\xEF\xBB\xBF", {L"a", L"\u00EF\u00BB\u00BF"}},
        {"no mark: 8-bit in the code page", "\xEF\xBB" "caf\xE9", {L"\u00EF\u00BB" L"caf\u00E9"}},
    };
    // Each case reads into an empty list, so the names come from its bytes alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ServiceList services;
        ReadServicesText(c.bytes, services, sys::Latin1CodePage());
        std::vector<std::wstring> names;
        for (const ServiceEntry& entry : services) {
            names.push_back(entry.name);
        }
        EXPECT_EQ(names, c.names);
        // Service lines of processes.txt are read the same way.
        std::string processes = c.bytes.substr(0, 2) == "\xFE\xFF" ? Bytes("\xFE\xFF\0p\0\n\0-\0-\0 ")
                                : c.bytes.substr(0, 2) == "\xFF\xFE" ? Bytes("\xFF\xFEp\0\n\0-\0-\0 \0")
                                                                       : std::string();
        if (!processes.empty()) {
            processes += c.bytes.substr(2);
            ServiceList assigned = services;
            EmulatedProcessList list;
            ReadProcessesText(processes, list, assigned, sys::Latin1CodePage());
            ASSERT_FALSE(assigned.empty());
            // Id 1 shows that the service line was decoded to the same name as the services.txt
            // line.
            EXPECT_EQ(assigned.front().processId, 1u);
        }
    }
}

// --- the files in a directory ---

class EmulationFilesTest : public testing::Test {
protected:
    // Two random numbers give each test its own folder. The stale process lets each test show that
    // a read replaces the list.
    void SetUp() override
    {
        std::random_device random;
        m_dir = std::filesystem::temp_directory_path() /
                ("kestrove-emulation-" + std::to_string(random()) + "-" + std::to_string(random()));
        std::filesystem::create_directory(m_dir);
        m_processes = {ParseProcessLine("stale.exe", 42)};
    }

    // The error_code form keeps a failed removal from throwing during teardown.
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

    void Write(const char* name, const std::string& bytes) const
    {
        // Binary mode writes the bytes as given, line ends and Ctrl-Z included.
        std::ofstream out(m_dir / name, std::ios::binary);
        out << bytes;
    }

    // Both wrappers read the folder in UTF-8.
    void ReadServices(ServiceList& services) const { ReadServicesFile(m_dir, services, sys::Utf8CodePage()); }
    bool ReadProcesses(ServiceList& services) { return ReadProcessesFile(m_dir, m_processes, services, sys::Utf8CodePage()); }
    std::filesystem::path Path(const char* name) const { return m_dir / name; }

    // The list is kept across reads within a test, so each read's replacement shows.
    EmulatedProcessList m_processes;

private:
    std::filesystem::path m_dir;
};

TEST_F(EmulationFilesTest, ReadsBothFilesAsTheyStand)
{
    // A Ctrl-Z and CR LF pairs: a reader in text mode would stop or change them.
    Write("services.txt", "Firewall\r\nAntivirus\r\nSpy\x1Aware");
    Write("processes.txt",
          "C:\\fw.exe (Fw Inc / Firewall)\r\n"
          "-- Antivirus\r\n"
          "-- Extra\r\n"
          "\x1A.exe\r\n"
          "-- Spy\x1Aware");
    ServiceList services;
    ReadServices(services);
    ReadProcesses(services);

    EXPECT_EQ(Flatten(m_processes), (std::vector<ProcessFields>{
                                                     {"C:\\fw.exe", "Fw Inc", "Firewall", 1},
                                                     {"\x1A.exe", "", "", 2},
                                                 }));
    // Entries from services.txt get 0. "Antivirus" gets 1, and the line with the Ctrl-Z gets 2
    // because it follows the second process. "Extra" is new and is appended with 1.
    EXPECT_EQ(Flatten(services), (Services{{L"Firewall", 0}, {L"Antivirus", 1}, {L"Spy\x1A" L"ware", 2}, {L"Extra", 1}}));
}

TEST_F(EmulationFilesTest, MissingFilesLeaveTheServicesAndAnEmptyProcessList)
{
    ServiceList services = MakeServices({{L"Kept", 3}});
    ReadServices(services);
    ReadProcesses(services);
    EXPECT_EQ(Flatten(services), (Services{{L"Kept", 3}}));
    // The stale process is removed even though no file was found.
    EXPECT_TRUE(m_processes.empty());
}

TEST_F(EmulationFilesTest, MissingServicesFileStillTakesServicesFromProcesses)
{
    Write("processes.txt", "a.exe\n-- Only Here\n");
    ServiceList services;
    ReadServices(services);
    ReadProcesses(services);
    // The entry exists only through processes.txt and still takes its process number.
    EXPECT_EQ(Flatten(services), (Services{{L"Only Here", 1}}));
    EXPECT_EQ(Flatten(m_processes), (std::vector<ProcessFields>{{"a.exe", "", "", 1}}));
}

TEST_F(EmulationFilesTest, UnreadableFilesCountAsMissing)
{
    // Folders bearing the files' names exist but cannot be read as files.
    std::filesystem::create_directory(Path("processes.txt"));
    std::filesystem::create_directory(Path("services.txt"));
    ServiceList services = MakeServices({{L"Kept", 3}});
    ReadServices(services);
    ReadProcesses(services);
    EXPECT_EQ(Flatten(services), (Services{{L"Kept", 3}}));
    EXPECT_TRUE(m_processes.empty());
}

TEST_F(EmulationFilesTest, EachReadReplacesTheProcessesOfTheLastOne)
{
    Write("processes.txt", "one\ntwo\n");
    ServiceList services;
    ReadProcesses(services);
    ASSERT_EQ(m_processes.size(), 2u);

    Write("processes.txt", "three\n");
    ReadProcesses(services);
    // Only the second file's line remains, numbered from 1.
    EXPECT_EQ(Flatten(m_processes), (std::vector<ProcessFields>{{"three", "", "", 1}}));
}

TEST_F(EmulationFilesTest, LineEndAcrossReadsIsFound)
{
    // The reader takes the file in pieces of 64 KiB; put a CR LF, and a service line,
    // across the first boundaries.
    for (const std::size_t crAt : {std::size_t{65535}, std::size_t{65534}, std::size_t{65536}}) {
        SCOPED_TRACE(crAt);
        // "first\n" takes 6 bytes, so crAt - 6 x's put the carriage return at index crAt. At 65535
        // it is the last byte of the first 64 KiB read and its line feed the first byte of the
        // next. At 65534 both fall in the first read, and at 65536 both fall in the second.
        std::string text = "first\n" + std::string(crAt - 6, 'x') + "\r\n-- Svc\r\nlast";
        ASSERT_EQ(text[crAt], '\r');
        Write("processes.txt", text);
        ServiceList services;
        ReadProcesses(services);
        ASSERT_EQ(m_processes.size(), 3u);
        // The carriage return is dropped even when a read ends right after it.
        EXPECT_EQ(m_processes[1].name, std::string(crAt - 6, 'x'));
        EXPECT_EQ(m_processes[2].name, "last");
        // The service line after the split line end still goes to the second process.
        EXPECT_EQ(Flatten(services), (Services{{L"Svc", 2}}));
    }
}

// A UTF-16 file longer than one read, with a surrogate pair across the reads' border
// (the high half in the last two bytes of the first read).
TEST_F(EmulationFilesTest, Utf16FileIsDecodedAcrossReads)
{
    // The little-endian mark comes first, and each unit is written low byte first.
    std::string bytes("\xFF\xFE", 2);
    const auto unit = [&bytes](char16_t u) {
        bytes.push_back(static_cast<char>(u & 0xFF));
        bytes.push_back(static_cast<char>(u >> 8));
    };
    // The mark makes the size start even and each unit adds 2, so the loop stops at 65534 bytes. A
    // unit is a line feed whenever the size is a multiple of 200, that is, every hundredth unit.
    while (bytes.size() < 64 * 1024 - 2) {
        unit(bytes.size() % 200 == 0 ? u'\n' : u'x');
    }
    // The high half takes bytes 65534 and 65535, the last two of the first read, and the low half
    // opens the second read.
    unit(0xD83D);
    unit(0xDE00);
    unit(u'!');
    Write("services.txt", bytes);
    ServiceList services;
    // The flag starts true, so the false below shows that the reader wrote it.
    bool notText = true;
    // Path(".") is the test folder itself. This form also reports whether the file looked like
    // text.
    ReadServicesFile(Path("."), services, sys::Latin1CodePage(), &notText);
    EXPECT_FALSE(notText);
    ASSERT_FALSE(services.empty());
    const std::wstring& last = services.back().name;
    ASSERT_GE(last.size(), 2u);
    EXPECT_EQ(last.substr(last.size() - std::wstring(L"\U0001F600!").size()), L"\U0001F600!");
    for (const ServiceEntry& entry : services) {
        // No U+FFFD appears anywhere, so neither half of the pair was decoded alone.
        EXPECT_EQ(entry.name.find_first_not_of(L"x\U0001F600!"), std::wstring::npos);
    }
}

// A file of NULs throughout (UTF-16 without its mark, a binary) is told apart, and
// still read; a stray NUL in a text, or a marked UTF-16 file, is not.
TEST_F(EmulationFilesTest, FileWithNulsThroughoutIsToldNotText)
{
    struct Case {
        const char* what;
        std::string bytes;
        bool notText;
    };
    const Case cases[] = {
        {"UTF-16 without its mark", Bytes("a\0v\0g\0.\0e\0x\0e\0\r\0\n\0"), true},
        {"zeros", std::string(64, '\0'), true},
        {"a stray NUL", Bytes("avguard.exe\nav\0g.exe\nthird.exe\n"), false},
        {"UTF-16 with its mark", Bytes("\xFF\xFE" "a\0\n\0"), false},
        {"plain text", "avguard.exe\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write("processes.txt", c.bytes);
        Write("services.txt", c.bytes);
        ServiceList services;
        // The flag starts opposite to the expected value, so a match shows that the reader set it.
        bool servicesNotText = !c.notText;
        ReadServicesFile(Path("."), services, sys::Latin1CodePage(), &servicesNotText);
        EXPECT_EQ(servicesNotText, c.notText);
        bool processesNotText = !c.notText;
        std::size_t count = 0;
        // This form hands each process to the callback along with the code page. The count shows
        // that the file was still read, and the call reports success.
        EXPECT_TRUE(ReadProcessesFile(
            Path("."), [&count](const EmulatedProcess&, const sys::CodePage&) { ++count; }, services,
            sys::Latin1CodePage(), &processesNotText));
        EXPECT_EQ(processesNotText, c.notText);
        EXPECT_GT(count, 0u);  // the listing goes on
    }
}

TEST_F(EmulationFilesTest, LargeFileIsReadWhole)
{
    // Larger than one read of the reader, with a line across the boundary.
    std::string text;
    // Each line takes at least 30 bytes, so the file holds at least 600,000 bytes, more than nine
    // reads of 64 KiB.
    for (int i = 0; i < 20000; ++i) {
        text += "process-number-" + std::to_string(i) + ".exe (Co / D)\n";
    }
    Write("processes.txt", text);
    ServiceList services;
    ReadProcesses(services);
    ASSERT_EQ(m_processes.size(), 20000u);
    for (int i = 0; i < 20000; ++i) {
        const EmulatedProcess& p = m_processes[static_cast<std::size_t>(i)];
        ASSERT_EQ(p.name, "process-number-" + std::to_string(i) + ".exe") << i;
        // Numbers run from 1 without a gap across the reads.
        ASSERT_EQ(p.number, i + 1);
    }
}

}  // namespace
