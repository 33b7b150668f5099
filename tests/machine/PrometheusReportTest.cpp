// SPDX-License-Identifier: GPL-2.0-or-later
// The Prometheus metrics: well-formed exposition text (families whole, names and
// labels as the format allows, label values escaped, no series twice) and the values
// the listing gives.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fake/FakeSystem.h"
#include "recognition/SignatureTables.h"
#include "report/ActivityTable.h"
#include "report/MemoryReportView.h"
#include "report/PrometheusReport.h"
#include "report/ReportBuilder.h"
#include "tests/report/ReportTestSupport.h"
#include "tests/report/TestListing.h"

namespace {

// The samples of an exposition text as "name{label="value",...}" -> value, after
// checking the text as a scraper would; failures are added to errors.
std::map<std::string, double> ParseExposition(const std::string& text, std::vector<std::string>& errors)
{
    // A HELP line opens a family; the name pattern is the one the exposition format allows for
    // metric names.
    static const std::regex help(R"re(# HELP ([a-zA-Z_:][a-zA-Z0-9_:]*) (.*))re");
    static const std::regex type(R"re(# TYPE ([a-zA-Z_:][a-zA-Z0-9_:]*) (gauge|counter|untyped))re");
    // Group 3 is the text inside the braces and group 4 is the value. Because regex_match must
    // cover the whole line, a trailing timestamp makes the line fail here, and it is then reported
    // as not exposition text.
    static const std::regex sample(R"re(([a-zA-Z_:][a-zA-Z0-9_:]*)(\{(.*)\})? ([-+0-9.eE]+|NaN|[+-]Inf))re");
    // A label: its name, "=", the value in double quotes with only \\, \" and \n escaped.
    static const std::regex label(R"re(([a-zA-Z_][a-zA-Z0-9_]*)="((?:[^"\\\n]|\\[\\"n])*)"(,|$))re");
    // Keys are the metric name plus the braces text exactly as written, so the same labels in
    // another order would count as a different series.
    std::map<std::string, double> samples;
    std::set<std::string> familiesSeen;
    // Name from the last HELP line. TYPE lines and samples must use it, which is how a family
    // split by another family, or a sample before any HELP, is caught.
    std::string family;
    std::istringstream lines(text);
    std::smatch match;
    // getline also returns a last line that has no line feed, so the final newline has to be
    // checked on the whole text.
    if (text.empty() || text.back() != '\n') {
        errors.push_back("the text does not end with a line feed");
    }
    for (std::string line; std::getline(lines, line);) {
        if (std::regex_match(line, match, help)) {
            family = match[1];
            // set::insert gives false in second when the family name is already present.
            if (!familiesSeen.insert(family).second) {
                errors.push_back("family " + family + " comes twice");
            }
        } else if (std::regex_match(line, match, type)) {
            if (match[1] != family) {
                errors.push_back("TYPE of " + match[1].str() + " without its HELP");
            }
        } else if (std::regex_match(line, match, sample)) {
            if (match[1] != family) {
                errors.push_back("sample of " + match[1].str() + " outside its family");
            }
            std::string labels = match[3];
            // Labels are consumed one at a time, and only while a label matches at position 0. For
            // a="x",b="y" the first match leaves b="y", and the second, ending at $, leaves
            // nothing. Anything left over, such as a=x, is a bad label.
            for (std::smatch part; !labels.empty() && std::regex_search(labels, part, label) && part.position() == 0;) {
                labels = part.suffix();
            }
            if (!labels.empty()) {
                errors.push_back("bad labels in: " + line);
            }
            // match[2] is unmatched for a series without labels, so the key is the bare name, e.g.
            // "kestrove_processes_listed".
            const std::string key = match[1].str() + (match[2].matched ? match[2].str() : "");
            // stod goes through strtod, which also accepts NaN and the Inf forms the pattern
            // allows.
            if (!samples.emplace(key, std::stod(match[4])).second) {
                errors.push_back("series twice: " + key);
            }
        } else {
            // A blank line matches none of the patterns, so it lands here too.
            errors.push_back("not exposition text: " + line);
        }
    }
    return samples;
}


// Fixture with a fake system that is installed through CScopedSystem for the fixture's lifetime.
// m_system is declared first so it is built before the scope that refers to it and destroyed after
// it.
class PrometheusMetrics : public ::testing::Test {
protected:
    // 4242 is the current process id, so a process added with that id is the listing's own
    // process.
    PrometheusMetrics() { m_system.Core().SetCurrentProcessId(4242); }

    // Builds a listing from the fake system, writes it as Prometheus text and parses it. Each
    // scraper error becomes a test failure that shows the whole text, and m_text is kept for
    // checks on the raw text.
    std::map<std::string, double> Metrics(const ListOptions& options, const CSignatureTables& tables = BuiltInTables())
    {
        CMemoryReportView view;
        std::ostringstream messages;
        ActivityTable activity;
        const Listing listing = TestListing(options, L"alice", activity, false, view, messages, tables);
        MachineContext context;
        context.programVersion = "1.1.3";
        m_text = WritePrometheusReport(listing, context);
        std::vector<std::string> errors;
        auto samples = ParseExposition(m_text, errors);
        for (const std::string& error : errors) {
            ADD_FAILURE() << error << "\n" << m_text;
        }
        return samples;
    }

    sys::CFakeSystem m_system;
    sys::CScopedSystem m_scope{m_system};
    std::string m_text;
};

TEST_F(PrometheusMetrics, ProductsCountTheProcessesTheyWereFoundOn)
{
    m_system.Processes().Add(10, L"C:\\WINDOWS\\system32\\msascui.exe");  // antispyware rows 2 and 4
    m_system.Processes().Add(11, L"D:\\Other\\MSASCUI.EXE");
    m_system.Processes().Add(12, L"C:\\Program Files\\Avira\\avguard.exe");
    m_system.Processes().Add(13, L"C:\\Tools\\kestrove-copy.exe");  // a second copy counts
    m_system.Processes().Add(4242, L"C:\\Tools\\Kestrove.exe");     // the own process does not
    m_system.Services().AddService({L"AntiVirService", L"Avira Real-Time Protection", 0x10, 4, 12, 0, SERVICE_DEMAND_START, {}});

    const auto samples = Metrics(ReportOptions(ListMode::Simple));
    // msascui.exe occurs twice (the paths differ in case), so its count is 2. Kestrove counts 1:
    // only the copy, id 13, counts, because 4242 is the own process. All five processes are
    // listed, the own one included.
    const std::map<std::string, double> expected = {
        {R"m(kestrove_recognised_processes{kind="firewall",label="this program (test only)",fragment="kestrove",authenticity="unchecked"})m", 1},
        {R"m(kestrove_recognised_processes{kind="antivirus",label="Avira",fragment="avguard.exe",authenticity="unchecked"})m", 1},
        {R"m(kestrove_recognised_processes{kind="antispyware",label="Microsoft Windows Defender",fragment="msascui.exe",authenticity="unchecked"})m",
         2},
        {R"m(kestrove_recognised_services{label="Avira",fragment="Avira",column="vendor"})m", 1},
        {"kestrove_processes_listed", 5},
        {"kestrove_processes_walked", 5},
        {"kestrove_services_listed", 1},
        {R"m(kestrove_firewall_enabled{firewall="Windows Firewall"})m", 1},
        {R"m(kestrove_firewall_error{firewall="Windows Firewall",code=""})m", 0},
    };
    for (const auto& [series, value] : expected) {
        const auto found = samples.find(series);
        // ASSERT stops the test at the first missing series, since found would otherwise be end().
        ASSERT_NE(found, samples.end()) << series << "\n" << m_text;
        EXPECT_EQ(found->second, value) << series;
    }
    // Exactly three product series: the three listed above, and no other.
    std::size_t products = 0;
    for (const auto& [series, value] : samples) {
        products += series.starts_with("kestrove_recognised_processes{") ? 1 : 0;
    }
    EXPECT_EQ(products, 3u) << m_text;
    EXPECT_EQ(samples.count(R"m(kestrove_info{version="1.1.3",mode="simple",backend="toolhelp",emulation="false"})m"), 1u)
        << m_text;
    EXPECT_EQ(m_text.find(" # "), std::string::npos) << "no timestamps: the textfile collector refuses them";
}

TEST_F(PrometheusMetrics, FirewallErrorLeavesTheStateOutAndTellsTheCode)
{
    // With access denied, the enabled series is left out. The error series carries the code as
    // hexadecimal in its label and the value 1.
    m_system.Firewall().SetLocalPolicyResult(E_ACCESSDENIED);
    const auto samples = Metrics(ReportOptions(ListMode::ProcessesOnly));
    EXPECT_EQ(samples.count(R"m(kestrove_firewall_enabled{firewall="Windows Firewall"})m"), 0u) << m_text;
    EXPECT_EQ(samples.at(R"m(kestrove_firewall_error{firewall="Windows Firewall",code="0x80070005"})m"), 1);

    // The same fake system serves the second listing; success with the firewall disabled yields
    // enabled 0.
    m_system.Firewall().SetLocalPolicyResult(S_OK);
    m_system.Firewall().SetEnabledValue(VARIANT_FALSE);
    EXPECT_EQ(Metrics(ReportOptions(ListMode::ProcessesOnly)).at(R"m(kestrove_firewall_enabled{firewall="Windows Firewall"})m"),
              0);
}

TEST_F(PrometheusMetrics, LabelValuesAreEscaped)
{
    CSignatureTables tables = CSignatureTables::BuiltIn();
    // A label holding a double quote, a backslash, a newline and a non-ASCII letter, so that every
    // escape the format requires occurs.
    tables.Append(SignatureTable::Antivirus, {L"odd.exe", L"Odd \"AV\" \\ two\nlines \u00e9", MatchKind::Substring});
    m_system.Processes().Add(10, L"C:\\odd.exe");
    const auto samples = Metrics(ReportOptions(ListMode::ProcessesOnly), tables);
    EXPECT_EQ(samples.count("kestrove_recognised_processes{kind=\"antivirus\",label=\"Odd \\\"AV\\\" \\\\ two\\nlines "
                            "\xC3\xA9\",fragment=\"odd.exe\",authenticity=\"unchecked\"}"),
              1u)
        << m_text;
}

TEST(PrometheusLabelValue, EscapesWhatTheFormatRequires)
{
    struct Case {
        const wchar_t* text;
        const char* escaped;
    };
    // Only backslash, double quote and line feed are escaped: the tab passes through, and
    // non-ASCII text is converted to UTF-8.
    const Case cases[] = {
        {L"plain", "plain"},
        {L"a\"b", "a\\\"b"},
        {L"C:\\Program Files", "C:\\\\Program Files"},
        {L"one\ntwo", "one\\ntwo"},
        {L"tab\tstays", "tab\tstays"},
        {L"\u00fc", "\xC3\xBC"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PrometheusLabelValue(c.text), c.escaped);
    }
}

TEST_F(PrometheusMetrics, ServicesOnlyListsNoProcessCounts)
{
    m_system.Processes().Add(10, L"C:\\Apps\\tool.exe");
    const auto samples = Metrics(ReportOptions(ListMode::ServicesOnly));
    EXPECT_EQ(samples.count("kestrove_processes_listed"), 0u);
    EXPECT_EQ(samples.count("kestrove_services_listed"), 1u);
    // The recognised-processes family must be absent altogether, not written with HELP and TYPE
    // but no samples.
    EXPECT_EQ(m_text.find("kestrove_recognised_processes"), std::string::npos) << "no empty families";
}

}  // namespace
