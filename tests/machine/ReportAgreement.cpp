// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/machine/ReportAgreement.h"

#include <cwchar>
#include <map>
#include <sstream>
#include <string>
#include <utility>

#include "text/Utf8.h"
#include "report/MachineText.h"
#include "text/ShownText.h"

namespace {

using Json = nlohmann::json;

// A text of the document as the report shows it: its control characters as "?".
std::wstring Wide(const Json& text)
{
    // The text goes from UTF-8 to wide, and AppendShown then replaces control characters as the
    // report does.
    std::wstring shown;
    sys::AppendShown(shown, sys::Utf8ToWide(text.get<std::string>()));
    return shown;
}

std::string Narrow(std::wstring_view text) { return MachineUtf8(text); }

ReportColor ColourNamed(const std::string& name)
{
    static const std::map<std::string, ReportColor> colours = {
        {"black", ReportColor::Black}, {"red", ReportColor::Red},       {"green", ReportColor::Green},
        {"blue", ReportColor::Blue},   {"orange", ReportColor::Orange}, {"dark-yellow", ReportColor::DarkYellow},
    };
    const auto found = colours.find(name);
    // An unknown name gives a fixed cast value instead of throwing, so the colour comparison in
    // the caller reports it.
    return found == colours.end() ? static_cast<ReportColor>(0x123456) : found->second;
}

// Text split into lines as the view splits it: CR LF, a lone CR and a lone LF each end
// a line. Text that ends with a break gives no empty line after it.
std::vector<std::wstring> SplitLikeView(const std::wstring& text)
{
    // Starts with one empty line, so text without a break gives one line. Only one trailing empty
    // line is dropped: "a\r\nb\r\n" gives "a","b"; "a\n\n" gives "a","".
    std::vector<std::wstring> lines(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\r' || text[i] == L'\n') {
            // CR LF is one break, not two.
            if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') {
                ++i;
            }
            lines.emplace_back();
        } else {
            lines.back() += text[i];
        }
    }
    if (lines.back().empty()) {
        lines.pop_back();
    }
    return lines;
}

std::wstring Decimal(const wchar_t* format, unsigned long value)
{
    wchar_t buffer[32];
    // swprintf returns a negative value on error or truncation; that case yields an empty string.
    // 32 wide characters hold a 64-bit value in %10lu plus the space.
    const int length = std::swprintf(buffer, 32, format, value);
    return std::wstring(buffer, length > 0 ? static_cast<std::size_t>(length) : 0);
}

// The kinds that match process names; all other kinds are company rows, which count and colour
// differently below.
bool NameRow(const std::string& kind) { return kind == "firewall" || kind == "antivirus" || kind == "antispyware"; }

// Walks the document's sections in the order the report prints them, with m_at as the index of the
// next report line. Failures are collected in m_failures rather than stopping at the first, so one
// result lists every disagreement.
class CComparison {
public:
    CComparison(const Json& document, const std::vector<ViewLine>& lines) : m_document(document), m_lines(lines) {}

    ::testing::AssertionResult Run()
    {
        const Json& options = m_document.at("options");
        const std::string mode = options.at("mode");
        // The firewall line comes first in every mode.
        Firewall();
        if (mode == "simple") {
            RegisteredProducts();
            SummaryLines();
            FindingsMatchTheListing();
        } else if (mode == "services-only") {
            for (const Json& service : m_document.at("services")) {
                ServiceLine(service);
            }
            if (m_document.contains("processes")) {
                Fail() << "services-only lists no process";
            }
        } else {
            for (const Json& process : m_document.at("processes")) {
                ProcessBlock(process, options);
            }
            const Json& count = m_document.at("count");
            // The count must agree with the array and with its text, e.g. "3 of 7 shown".
            if (count.at("shown") != m_document.at("processes").size()) {
                Fail() << "shown " << count.at("shown") << " but " << m_document.at("processes").size()
                       << " processes";
            }
            const std::string text = "" + std::to_string(count.at("shown").get<int>()) + " of " +
                                     std::to_string(count.at("total").get<int>()) + " shown";
            if (count.at("text") != text) {
                Fail() << "count text " << count.at("text") << ", expected " << text;
            }
        }
        // Report lines left over after every section is matched are a failure too.
        if (m_at != m_lines.size()) {
            Fail() << "the report has " << m_lines.size() - m_at << " line(s) more than the document: first \""
                   << Narrow(m_lines[m_at].text) << "\"";
        }
        if (m_failures.str().empty()) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << m_failures.str();
    }

private:
    std::ostringstream& Fail()
    {
        // Each failure starts on its own indented line; the stream is returned so the caller
        // appends the message.
        m_failures << "\n  ";
        return m_failures;
    }

    // The next lines of the report must be text, split as the view splits it, in colour.
    void Expect(const std::wstring& text, ReportColor colour, bool compareFirstLine = true)
    {
        const std::vector<std::wstring> expected = SplitLikeView(text);
        // m_at advances even on a mismatch, so later sections stay aligned. Running out of report
        // lines ends the check.
        for (std::size_t i = 0; i < expected.size(); ++i, ++m_at) {
            if (m_at >= m_lines.size()) {
                Fail() << "the report ends before \"" << Narrow(expected[i]) << "\"";
                return;
            }
            const ViewLine& line = m_lines[m_at];
            // The document holds U+FFFD where the report holds a code unit that is no
            // character (a lone surrogate): compared as the document writes text.
            if ((i > 0 || compareFirstLine) && MachineUtf8(line.text) != MachineUtf8(expected[i])) {
                Fail() << "line " << m_at << ": report \"" << Narrow(line.text) << "\", document gives \""
                       << Narrow(expected[i]) << "\"";
            }
            // Empty lines are exempt from the colour check.
            if (line.colour != colour && !line.text.empty()) {
                Fail() << "line " << m_at << " \"" << Narrow(line.text) << "\": colour " << std::hex
                       << static_cast<unsigned>(line.colour) << ", document gives " << static_cast<unsigned>(colour)
                       << std::dec;
            }
        }
    }

    void Firewall()
    {
        const Json& firewall = m_document.at("firewall");
        // A null firewall means the report has no firewall line.
        if (firewall.is_null()) {
            return;
        }
        const std::wstring name = Wide(firewall.at("firewall"));
        const std::string state = firewall.at("state");
        if (state == "on") {
            Expect(name + L" is on", ReportColor::Red);
        } else if (state == "off") {
            Expect(name + L" is off", ReportColor::Green);
        } else if (m_at < m_lines.size() && m_lines[m_at].text.starts_with(L"error checking ")) {
            // The report's own line is used as the expected text, so in effect only its blue
            // colour is checked.
            Expect(m_lines[m_at].text, ReportColor::Blue);  // the firewall's name as a sentence goes on
        } else {
            Fail() << "no error line for the firewall error";
        }
    }

    void RegisteredProducts()
    {
        for (const Json& product : m_document.at("registeredProducts")) {
            const std::string kind = product.at("kind");
            // E.g. "Registered antivirus: X (on, up to date)" in orange, or "Registered firewall:
            // Y (off)" in red; firewalls have no up-to-date part.
            std::wstring line = L"Registered " + Wide(Json(kind)) + L": " + Wide(product.at("name"));
            line += product.at("on").get<bool>() ? L" (on" : L" (off";
            if (kind != "firewall") {
                line += product.at("upToDate").get<bool>() ? L", up to date" : L", out of date";
            }
            Expect(line + L")", kind == "firewall" ? ReportColor::Red : ReportColor::Orange);
        }
    }

    void SummaryLines()
    {
        for (const Json& line : m_document.at("summary").at("lines")) {
            Expect(Wide(line.at("text")), ColourNamed(line.at("colour")));
        }
        // The lines are the findings' lines, then "No known ..." when no process finding.
        const Json& findings = m_document.at("summary").at("findings");
        const Json& lines = m_document.at("summary").at("lines");
        std::size_t i = 0;
        bool processFinding = false;
        for (; i < findings.size() && i < lines.size(); ++i) {
            processFinding |= findings[i].at("kind") != "service";
            if (lines[i].at("text") != findings[i].at("line") || lines[i].at("colour") != findings[i].at("colour")) {
                Fail() << "summary line " << i << " is not its finding's";
            }
        }
        // The "No known processes detected" line is added only when no finding is for a process.
        // E.g. two service findings need three lines, the last being that text.
        const std::size_t extra = processFinding ? 0 : 1;
        if (lines.size() != findings.size() + extra ||
            (extra == 1 && lines.back().at("text") != "No known processes detected")) {
            Fail() << "summary lines and findings differ in number";
        }
    }

    // Each finding's count is what the listed processes and services give: name rows
    // count every process but the own one, company rows every process.
    void FindingsMatchTheListing()
    {
        // Keys are the kind (or "service-" plus the column) and the row. The two maps must be
        // equal, so a finding nothing in the listing gives, or one with a wrong count, fails.
        std::map<std::pair<std::string, std::size_t>, int> counted;  // (kind or column, row)
        for (const Json& service : m_document.at("services")) {
            if (!service.at("recognised").is_null()) {
                const Json& match = service.at("recognised");
                ++counted[{"service-" + match.at("column").get<std::string>(), match.at("row").get<std::size_t>()}];
            }
        }
        for (const Json& process : m_document.at("processes")) {
            for (const Json& match : process.at("recognised")) {
                const std::string kind = match.at("kind");
                // The own process is skipped for name rows only; company rows count it too.
                if (!(NameRow(kind) && process.at("own").get<bool>())) {
                    ++counted[{kind, match.at("row").get<std::size_t>()}];
                }
            }
        }
        std::map<std::pair<std::string, std::size_t>, int> found;
        for (const Json& finding : m_document.at("summary").at("findings")) {
            std::string kind = finding.at("kind");
            if (kind == "service") {
                kind += "-" + finding.at("column").get<std::string>();
            }
            found[{kind, finding.at("row").get<std::size_t>()}] = finding.at("count").get<int>();
        }
        if (counted != found) {
            Fail() << "the summary's findings are not what the listed processes and services give";
        }
    }

    void ServiceLine(const Json& service)
    {
        const Json& match = service.at("recognised");
        if (match.is_null()) {
            Expect(Wide(service.at("name")), ReportColor::Black);
        } else {
            Expect(Wide(service.at("name")) + L": " + Wide(match.at("label")), ReportColor::Red);
        }
        // The document's own colour for the service must match the one the report line was checked
        // against.
        if (ColourNamed(service.at("colour")) != (match.is_null() ? ReportColor::Black : ReportColor::Red)) {
            Fail() << "service colour";
        }
    }

    // The colour the recognitions give, applied in the order the rules fired.
    static ReportColor ColourOfRecognitions(const Json& process)
    {
        const bool own = process.at("own").get<bool>();
        ReportColor colour = ReportColor::Black;
        // The last rule to fire wins. E.g. an antivirus name match followed by a company match
        // without a module gives blue.
        for (const Json& match : process.at("recognised")) {
            const std::string kind = match.at("kind");
            if (NameRow(kind)) {
                // Name rows: green on the own process, red for a firewall, orange otherwise.
                colour = own ? ReportColor::Green : kind == "firewall" ? ReportColor::Red : ReportColor::Orange;
            } else {
                colour = match.contains("module") ? ReportColor::Orange : ReportColor::Blue;
            }
        }
        if (own && process.at("recognised").empty()) {
            // The own process with nothing recognised is dark yellow.
            colour = ReportColor::DarkYellow;
        }
        return colour;
    }

    void ProcessBlock(const Json& process, const Json& options)
    {
        // Builds the expected text of the process line and its child lines as one CR LF separated
        // block; Expect splits it as the view does.
        const bool versionInfo = options.at("versionInfo");
        const std::wstring name = Wide(process.at("name"));
        const std::wstring company = Wide(process.at("company"));
        const std::wstring description = Wide(process.at("description"));
        const bool versionText = !company.empty() || !description.empty();

        std::wstring block;
        if (options.at("showPid").get<bool>()) {
            // Right-aligned in ten columns, followed by a space.
            block += Decimal(L"%10lu ", process.at("id").get<unsigned long>());
        }
        std::wstring display = name;
        // A non-empty command line replaces the name and is put in double quotes unless it already
        // starts with one.
        if (options.at("showCommand").get<bool>() && !process.at("commandLine").is_null() &&
            !process.at("commandLine").get<std::string>().empty()) {
            display = Wide(process.at("commandLine"));
            if (display[0] != L'"') {
                display = L"\"" + display + L"\"";
            }
        }
        block += display;
        // E.g. " (Company / Description) "; the company part is left out when empty, and the
        // trailing space stays.
        if (versionInfo && versionText) {
            block += L" (";
            if (!company.empty()) {
                block += company + L" / ";
            }
            block += description + L") ";
        }
        // A parent id of 0 is not shown.
        if (options.at("showParentPid").get<bool>() && process.at("parentId").get<unsigned long>() != 0) {
            block += Decimal(L" - %lu ", process.at("parentId").get<unsigned long>());
        }
        // Name-row labels are appended only when no version text is shown.
        if (!versionInfo || !versionText) {
            for (const Json& match : process.at("recognised")) {
                if (NameRow(match.at("kind"))) {
                    block += L" -> " + Wide(match.at("label"));
                }
            }
        }
        if (process.at("own").get<bool>() && process.at("recognised").empty() && !versionInfo) {
            block += L" -> this program (test only)";
        }
        block += L"\r\n";
        // Modules mode adds one "-- path" line per module, with "(company / description)" when
        // version info is on; services mode adds "-- name" lines.
        if (options.at("mode") == "modules") {
            for (const Json& module : process.at("modules")) {
                block += L"-- " + Wide(module.at("path"));
                if (versionInfo) {
                    block += L" (" + Wide(module.at("company")) + L" / " + Wide(module.at("description")) + L")";
                }
                block += L"\r\n";
            }
        }
        if (options.at("mode") == "services") {
            for (const Json& service : process.at("services")) {
                block += L"-- " + Wide(service.at("name")) + L"\r\n";
            }
        }
        const ReportColor colour = ColourNamed(process.at("colour"));
        if (colour != ColourOfRecognitions(process)) {
            Fail() << "process " << process.at("id") << ": colour " << process.at("colour")
                   << " is not what its recognitions give";
        }
        // A short (8.3) path in the shown text is replaced by its long form: the line
        // is then the document's only up to the path.
        Expect(block, colour, display.find(L'~') == std::wstring::npos);
    }

    // References only: the document and the lines must outlive the comparison, as they do inside
    // JsonAgreesWithReport.
    const Json& m_document;
    const std::vector<ViewLine>& m_lines;
    std::size_t m_at = 0;
    std::ostringstream m_failures;
};

}  // namespace

::testing::AssertionResult JsonAgreesWithReport(const nlohmann::json& document, const std::vector<ViewLine>& lines)
{
    try {
        return CComparison(document, lines).Run();
    } catch (const nlohmann::json::exception& error) {
        // at() on a missing key and get() on a wrong type throw json exceptions; these become a
        // failure instead of ending the test.
        return ::testing::AssertionFailure() << "the document lacks what the report shows: " << error.what();
    }
}

std::vector<ViewLine> ReportLinesOf(ReportView& view)
{
    std::vector<ViewLine> lines = ReadViewLines(view);
    // One trailing empty line is dropped, as SplitLikeView drops it from the expected text.
    if (!lines.empty() && lines.back().text.empty()) {
        lines.pop_back();
    }
    return lines;
}
