// SPDX-License-Identifier: GPL-2.0-or-later
// Two listings compared: what counts as a change, what does not (process ids, the
// time, the program's own process), and the lines each change is told in.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "compare/Comparison.h"
#include "compare/ComparisonLines.h"
#include "compare/ListingJson.h"

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

// Reads the named fixture from the test data folder as raw bytes and parses it without exceptions
// (the false argument), so a broken fixture gives a discarded value and a non-fatal failure naming
// the file instead of aborting the test.
Json Fixture(const std::string& name)
{
    std::ifstream in(fs::path(KESTROVE_TEST_DATA) / "compare" / name, std::ios::binary);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    Json document = Json::parse(text, nullptr, false);
    EXPECT_FALSE(document.is_discarded()) << name;
    return document;
}

// Dumps the document to text and reads it back through ReadListingJson, the same reader used for
// saved files, so every comparison here also passes through its checks; on refusal the reader's
// error is attached to the failure and the partly filled facts are still returned.
ListingFacts Read(const Json& document)
{
    ListingFacts facts;
    std::string error;
    EXPECT_TRUE(ReadListingJson(document.dump(), facts, error)) << error;
    return facts;
}

// The first argument is the earlier listing: swapping the two turns each New into Gone, as the
// multiset test below shows.
Comparison Compare(const Json& before, const Json& after)
{
    return CompareListings(Read(before), Read(after));
}

using Line = std::pair<std::wstring, ReportColor>;

std::vector<Line> Lines(const Comparison& comparison)
{
    return ComparisonLines(comparison);
}

// The lines after the two of the header.
std::vector<Line> Body(const Comparison& comparison)
{
    // With fewer than two lines the expectation fails and the min keeps the erase inside the
    // vector, so an empty body comes back instead of undefined behaviour.
    std::vector<Line> lines = Lines(comparison);
    EXPECT_GE(lines.size(), 2u);
    lines.erase(lines.begin(), lines.begin() + std::min<std::size_t>(2, lines.size()));
    return lines;
}

// Matches by the end of the path, so callers name only the file; the first match wins. With no
// match it records a failure and returns a function-local static null value, so writes meant for
// the missing process land there and leave the document untouched.
Json& ProcessNamed(Json& document, const std::string& end)
{
    for (Json& process : document["processes"]) {
        if (process["name"].get<std::string>().ends_with(end)) {
            return process;
        }
    }
    ADD_FAILURE() << "no process " << end;
    static Json none;
    return none;
}

// Removes only the first process whose name ends with the given text; returning right after the
// erase keeps the now invalid iterator from being advanced.
void RemoveProcess(Json& document, const std::string& end)
{
    Json& list = document["processes"];
    for (auto it = list.begin(); it != list.end(); ++it) {
        if ((*it)["name"].get<std::string>().ends_with(end)) {
            list.erase(it);
            return;
        }
    }
    ADD_FAILURE() << "no process " << end;
}

// One row of the table below: a fixture, a change made to a copy of it, whether the comparison
// must then report a change, and the exact lines it must print.
struct Case {
    const char* fault;  // what a comparison that missed or invented the change would do
    const char* fixture;
    // Applied to the after copy only; before stays as read from the fixture, so the change is the
    // only difference between the two.
    std::function<void(Json&)> change;
    bool changed;
    std::vector<Line> body;  // the lines after the header, in order
};

// Each case compares the fixture with a copy that differs by one edit, so any line in the body
// beyond the expected ones is an invented change.
TEST(CompareListings, EachKindOfChangeIsToldAndNothingElse)
{
    const Case cases[] = {
        {"a new listing of the same machine counted as a change: other process ids, time and own process",
         "simple-before.json",
         [](Json& after) {
             // Alters only what the comparison must ignore: the listing time, every process id
             // (renumbered from 3000 up), and the directory of the program's own executable. The
             // case expects no change, with every recognised product listed as unchanged.
             after["time"] = "2026-03-05T10:00:00.000Z";
             int id = 3000;
             for (Json& process : after["processes"]) {
                 process["id"] = id++;
             }
             ProcessNamed(after, "kestrove-cli.exe")["name"] = "D:\\Tools\\kestrove-cli.exe";
         },
         false,
         {{L"No security-relevant change", ReportColor::Black},
          {L"Unchanged: ZoneAlarm (firewall)", ReportColor::Black},
          {L"Unchanged: Avira (antivirus)", ReportColor::Black},
          {L"Unchanged: Avira Security (antivirus)", ReportColor::Black},
          {L"Unchanged: sophos (company)", ReportColor::Black},
          {L"Unchanged: Avira (service)", ReportColor::Black}}},
        {"the firewall turned off went unseen", "simple-before.json",
         [](Json& after) { after["firewall"]["state"] = "off"; },
         true,
         {{L"Changed: Windows Firewall is off (was on)", ReportColor::Red}}},
        {"a product gone went unseen", "simple-before.json",
         [](Json& after) { RemoveProcess(after, "vsmon.exe"); },
         true,
         {{L"Gone: ZoneAlarm (firewall)", ReportColor::Red},
          {L"-- process C:\\Program Files\\Zone Labs\\ZoneAlarm\\vsmon.exe", ReportColor::Red}}},
        {"a product new went unseen", "simple-before.json",
         [](Json& after) {
             // Takes a copy, not a reference, of an existing entry so the new process has every
             // field the reader requires; the copy is then given a new path and one recognised
             // entry before being appended.
             Json process = ProcessNamed(after, "smss.exe");
             process["name"] = "C:\\Program Files\\ESET\\ekrn.exe";
             process["recognised"] = Json::parse(
                 R"([{"kind":"antivirus","row":9,"fragment":"ekrn","label":"ESET","match":"substring"}])");
             after["processes"].push_back(process);
         },
         true,
         {{L"New: ESET (antivirus)", ReportColor::Green}, {L"-- process C:\\Program Files\\ESET\\ekrn.exe", ReportColor::Green}}},
        {"a file no longer verified went unseen", "simple-before.json",
         [](Json& after) {
             // A verified file turning unverified is shown on two lines: the product in orange as
             // changed, and the process detail in red with the old state in brackets.
             ProcessNamed(after, "avguard.exe")["authenticity"] =
                 Json{{"state", "unverified"}, {"reason", "unsigned"}};
         },
         true,
         {{L"Changed: Avira (antivirus)", ReportColor::Orange},
          {L"-- process C:\\Program Files\\Avira\\avguard.exe is unverified (was verified)", ReportColor::Red}}},
        {"a recognised service that stopped went unseen", "simple-before.json",
         [](Json& after) { after["services"][0]["state"] = "stopped"; },
         true,
         {{L"Changed: Avira (service)", ReportColor::Orange},
          {L"-- service Avira scheduler is stopped (was running)", ReportColor::Red}}},
        {"a registered product turned off went unseen", "simple-before.json",
         [](Json& after) { after["registeredProducts"][0]["on"] = false; },
         true,
         {{L"Changed: Avira Security (antivirus)", ReportColor::Orange},
          {L"-- registered Avira Security is off (was on)", ReportColor::Red}}},
        {"a product seen in one place fewer went unseen", "simple-before.json",
         [](Json& after) { after["services"][0]["recognised"] = nullptr; },
         true,
         {{L"Gone: Avira (service)", ReportColor::Red}, {L"-- service Avira scheduler", ReportColor::Red}}},
    };
    // SCOPED_TRACE prints the case's fault text with any failed expectation, naming which change
    // was missed or invented.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        const Json before = Fixture(c.fixture);
        Json after = before;
        c.change(after);
        const Comparison comparison = Compare(before, after);
        EXPECT_EQ(comparison.Changed(), c.changed);
        std::vector<Line> body = Body(comparison);
        // Unchanged products follow the changes; only the no-change case lists them.
        if (c.changed) {
            // The erase of remove_if keeps the remaining lines in their order, so the ordered
            // comparison below still checks the sequence of change lines.
            body.erase(std::remove_if(body.begin(), body.end(),
                                      [](const Line& line) { return line.first.starts_with(L"Unchanged: "); }),
                       body.end());
        }
        // Vector equality checks the text and the colour of every line, in order.
        EXPECT_EQ(body, c.body);
    }
}

// Process ids play no part here: a process with the same path but another command line counts as
// one gone and one new. The expected body lists processes before modules, and unchanged products
// last.
TEST(CompareListings, ProcessesAreAMultisetByPathAndCommandLineNeverById)
{
    const Comparison comparison = Compare(Fixture("modules-before.json"), Fixture("modules-after.json"));
    EXPECT_TRUE(comparison.Changed());
    const std::vector<Line> expected = {
        {L"Gone: process C:\\Windows\\System32\\svchost.exe (command line: C:\\Windows\\system32\\svchost.exe -k "
         L"LocalService)",
         ReportColor::Red},
        {L"New: process C:\\Windows\\System32\\svchost.exe (command line: C:\\Windows\\system32\\svchost.exe -k "
         L"DcomLaunch)",
         ReportColor::Green},
        {L"New: process C:\\Users\\alice\\Downloads\\setup.exe (command line: \"C:\\Users\\alice\\Downloads\\setup.exe\" "
         L"/S)",
         ReportColor::Green},
        {L"Gone: module C:\\Program Files\\Avira\\avcore.dll in process C:\\Program Files\\Avira\\avguard.exe "
         L"(command line: \"C:\\Program Files\\Avira\\avguard.exe\")",
         ReportColor::Red},
        {L"New: module C:\\Program Files\\Avira\\avhook.dll in process C:\\Program Files\\Avira\\avguard.exe "
         L"(command line: \"C:\\Program Files\\Avira\\avguard.exe\")",
         ReportColor::Green},
        {L"Unchanged: Avira (antivirus)", ReportColor::Black},
    };
    EXPECT_EQ(Body(comparison), expected);
}

TEST(CompareListings, MoreOfTheSameProcessIsCountedNotHidden)
{
    Json before = Fixture("modules-before.json");
    Json after = before;
    // Before: two alike. After: five alike.
    const Json copy = ProcessNamed(after, "svchost.exe");
    // Before holds two alike; three more copies with that command line make five, so the
    // comparison must report a difference of three, not a single new process or nothing.
    for (int i = 0; i < 3; ++i) {
        after["processes"].push_back(copy);
        after["processes"].back()["commandLine"] = "C:\\Windows\\system32\\svchost.exe -k LocalService";
    }
    Comparison comparison = Compare(before, after);
    // The three extra processes are folded into one entry with a count of 3, which the text then
    // gives as "3 processes".
    ASSERT_EQ(comparison.processes.size(), 1u);
    EXPECT_EQ(comparison.processes[0].count, 3u);
    EXPECT_EQ(Body(comparison)[0].first,
              L"New: 3 processes C:\\Windows\\System32\\svchost.exe (command line: C:\\Windows\\system32\\svchost.exe "
              L"-k LocalService)");
    // The other way round, the same three are gone.
    comparison = Compare(after, before);
    ASSERT_EQ(comparison.processes.size(), 1u);
    EXPECT_EQ(comparison.processes[0].change, Change::Gone);
    EXPECT_EQ(comparison.processes[0].count, 3u);
}

TEST(CompareListings, OnlyWhatBothListingsLookedAtIsCompared)
{
    // A processes-mode listing has no services, no registered products and no modules:
    // the Simple listing's are not gone.
    const Json simple = Fixture("simple-before.json");
    Json processes = simple;
    // Marking the copy as processes mode and erasing its services, registered products and summary
    // makes it look like a listing that never looked at them. The comparison must skip those
    // sections instead of reporting their contents gone, and say so on the first body line.
    processes["options"]["mode"] = "processes";
    processes.erase("services");
    processes.erase("registeredProducts");
    processes.erase("summary");
    const Comparison comparison = Compare(simple, processes);
    EXPECT_FALSE(comparison.Changed());
    EXPECT_FALSE(comparison.compared.services);
    EXPECT_TRUE(comparison.compared.processes);
    EXPECT_EQ(Body(comparison)[0],
              Line(L"Not compared, in one listing only: registered products, services, processes one by one",
                   ReportColor::Black));
}

TEST(CompareListings, OlderFormatsLackStatesThatAreThenNotCompared)
{
    // Version 1 had no service states and no authenticity; that is not a change.
    Json older = Fixture("simple-before.json");
    // Version 1 with the state, start type and authenticity fields removed, against a current
    // listing whose service is stopped and whose file is tampered: since the older side never
    // recorded these, neither counts as a change.
    older["format"]["version"] = 1;
    for (Json& service : older["services"]) {
        service.erase("state");
        service.erase("startType");
    }
    for (Json& process : older["processes"]) {
        process.erase("authenticity");
    }
    Json after = Fixture("simple-before.json");
    after["services"][0]["state"] = "stopped";
    ProcessNamed(after, "avguard.exe")["authenticity"] = Json{{"state", "tampered"}, {"reason", "signature does not match the file"}};
    const Comparison comparison = Compare(older, after);
    EXPECT_FALSE(comparison.Changed()) << "states version 1 never had";
    EXPECT_EQ(comparison.before.formatVersion, 1);
}

TEST(ReadListingJson, RefusesWhatItCannotReadAndSaysWhy)
{
    const Json good = Fixture("simple-before.json");
    // Builds the text of a listing that differs from the valid fixture in one place only, so each
    // error case tests one check.
    const auto with = [&good](const std::function<void(Json&)>& change) {
        Json document = good;
        change(document);
        return document.dump();
    };
    // Each pair holds an input and the exact error expected; messages are compared whole, so any
    // change to the reader's wording fails this test. The first input is cut short inside an
    // object, and the last holds two listings on separate lines.
    const std::pair<std::string, std::string> cases[] = {
        {"{\"format\": {\"name\": \"kestrove-listing\", \"version\": 3}, ",
         "not JSON: parse error at line 1, column 56: syntax error while parsing object key - unexpected end of "
         "input; expected string literal"},
        {with([](Json& d) { d["format"]["version"] = 4; }),
         "format version 4 is newer than this program reads (this program reads 1 to 3)"},
        {with([](Json& d) { d["format"]["version"] = 0; }),
         "format version 0 is older than this program reads (this program reads 1 to 3)"},
        {with([](Json& d) { d["format"]["version"] = "3"; }), "format.version: not a whole number"},
        {with([](Json& d) { d["format"]["name"] = "something-else"; }),
         "not a Kestrove listing (format 'something-else')"},
        {with([](Json& d) { d["format"]["name"] = "kestrove-comparison"; }), "a comparison, not a listing"},
        {with([](Json& d) { d.erase("processes"); }), "processes: missing"},
        {with([](Json& d) { d["processes"][1]["name"] = 7; }), "processes[1].name: not a text"},
        {with([](Json& d) { d["processes"][1]["recognised"][0].erase("label"); }),
         "processes[1].recognised[0].label: missing"},
        {with([](Json& d) { d["options"]["mode"] = "everything"; }), "options.mode: unknown value 'everything'"},
        {with([](Json& d) { d["firewall"]["state"] = "maybe"; }), "firewall.state: unknown value 'maybe'"},
        {with([](Json& d) { d["services"][0]["state"] = "sleeping"; }), "services[0].state: unknown value 'sleeping'"},
        {"[1, 2]", "not an object"},
        {good.dump() + "\n" + good.dump() + "\n",
         "holds more than one listing (JSON Lines); keep the line of the one to compare"},
    };
    for (const auto& [text, message] : cases) {
        SCOPED_TRACE(message);
        ListingFacts facts;
        std::string error;
        // Each input must be refused, with the reader returning false and setting the error text.
        EXPECT_FALSE(ReadListingJson(text, facts, error));
        EXPECT_EQ(error, message);
    }
}

TEST(ReadListingJson, TellsJsonFromAPlainTextReport)
{
    // A UTF-8 byte order mark and blanks, including line breaks, are skipped before the first
    // character is judged; a brace on a later line does not make a plain text report count as
    // JSON, and empty text is refused.
    EXPECT_TRUE(LooksLikeJson("\xEF\xBB\xBF  {\"format\": 1}"));
    EXPECT_TRUE(LooksLikeJson("\r\n{"));
    EXPECT_FALSE(LooksLikeJson("Windows Firewall is on\r\n{weird}.exe\r\n"));
    EXPECT_FALSE(LooksLikeJson(""));
}

}  // namespace
