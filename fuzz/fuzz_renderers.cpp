// SPDX-License-Identifier: GPL-2.0-or-later
// The report in every form, for a listing whose texts from outside (process names,
// command lines, companies, descriptions, module paths, service names, product names,
// the reasons a file is not verified) are made of the input's bytes. What must hold:
//   - the report has the lines the listing makes, whatever the names hold, and every
//     form has as many: plain and ansi one per report line, the mark-up forms one per
//     report line that is not empty;
//   - plain and ansi hold no control character (C0 but the tab, DEL, C1) but their
//     line feeds and, in ansi, the program's own colour sequences around a line;
//   - HTML: no "<", ">" or quote inside a line but the program's own span and
//     paragraph tags, "&" only as the entity of one of the four, and the entities
//     read back give the report line;
//   - BBCode: every "[" from outside is followed by the empty bold tag, so that no
//     tag starts there, and nothing else of the line differs from the report's;
//   - TikiWiki: read as the wiki reads no-parse blocks, the line shows the report's,
//     and every character from outside shows from inside such a block;
//   - the window's way (the view read back) and the command line's way give the same
//     mark-up; JSON parses and holds no raw control character.
// With the input's choice, each outside text is put between two markers that nothing
// else holds, so that a text the report forgot to mark as from outside shows.
#include <fuzzer/FuzzedDataProvider.h>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli/ReportPrinter.h"
#include "fuzz/FuzzSupport.h"
#include "recognition/SignatureTables.h"
#include "report/ActivityTable.h"
#include "report/JsonReport.h"
#include "report/Listing.h"
#include "report/MachineContext.h"
#include "report/MarkedReportView.h"
#include "report/MarkupExport.h"
#include "report/MemoryReportView.h"
#include "report/ModuleFilter.h"
#include "report/ReportLineWriter.h"
#include "report/ReportLines.h"
#include "report/ServiceHostIndex.h"
#include "sources/plain/PlainSource.h"
#include "text/CodePage.h"
#include "text/ShownText.h"

namespace {

constexpr wchar_t kOpen = 0xE000;   // before each text from outside, in the marked inputs
constexpr wchar_t kClose = 0xE001;  // after it
constexpr std::size_t kLongestText = 200;

const CSignatureTables& Tables()
{
    static const CSignatureTables tables = CSignatureTables::BuiltIn();
    return tables;
}

// A text of the input: each byte one character (C0, DEL, C1 and Latin-1 alike); a
// 0xFF byte and the two after it one UTF-16 unit of any value (line separators,
// surrogates, a byte order mark).
std::wstring Text(FuzzedDataProvider& in, bool marked)
{
    const std::string bytes = in.ConsumeRandomLengthString(kLongestText);
    std::wstring text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        auto c = static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]));
        if (c == 0xFF && i + 2 < bytes.size()) {
            c = static_cast<wchar_t>(static_cast<unsigned char>(bytes[i + 1]) << 8 |
                                     static_cast<unsigned char>(bytes[i + 2]));
            i += 2;
        }
        if (c == kOpen || c == kClose) {
            c = L'?';
        }
        text.push_back(c);
    }
    return marked ? kOpen + text + kClose : text;
}

struct Line {
    std::wstring text;
    ReportColor colour;
    std::vector<OutsideSpan> outside;
};

// The lines the listing's report is made of, from the listing alone.
std::size_t ExpectedLineCount(const Listing& listing)
{
    const ListOptions& options = listing.options;
    const Snapshot& snapshot = listing.snapshot;
    std::size_t count = snapshot.firewall ? 1 : 0;
    if (options.simple && snapshot.registeredProducts) {
        count += snapshot.registeredProducts->size();
    }
    if (snapshot.services && !listing.services.empty()) {
        for (std::size_t i = 0; i < snapshot.services->size() && i < listing.services.size(); ++i) {
            // Stopped and failed services are kept for the trust lines, never listed.
            if (!IsListedService((*snapshot.services)[i])) {
                continue;
            }
            const bool recognised = listing.services[i].has_value();
            count += (recognised && !options.simple) || (!recognised && options.listMode == ListMode::ServicesOnly);
        }
    }
    if (options.simple) {
        count += listing.serviceFindings.size();
    }
    if (options.listMode == ListMode::ServicesOnly || !snapshot.processes) {
        return count;
    }
    if (options.simple) {
        return count + std::max<std::size_t>(listing.processFindings.size(), 1) + TrustLines(listing).size();
    }
    CServiceHostIndex hosts;
    if (options.servicesMode && snapshot.services) {
        hosts = CServiceHostIndex(*snapshot.services);
    }
    for (std::size_t i = 0; i < snapshot.processes->size(); ++i) {
        const ProcessFacts& process = (*snapshot.processes)[i];
        if (!listing.processes[i].shown) {
            continue;
        }
        ++count;
        if (options.modulesMode) {
            const CModuleFilter filter(options, snapshot.systemDirectory, process.name);
            for (const ModuleFacts& module : process.modules) {
                count += filter.Listed(module.path);
            }
        }
        if (options.servicesMode) {
            count += hosts.ServicesOf(process.id).size();
        }
    }
    return count;
}

bool InOutside(const Line& line, std::size_t at)
{
    for (const OutsideSpan& span : line.outside) {
        if (at >= span.start && at < span.start + span.length) {
            return true;
        }
    }
    return false;
}

// Every marker lies in a stretch from outside, and so does everything between a
// marker that opens a text and the one that closes it.
void CheckMarked(const Line& line)
{
    bool inside = false;
    for (std::size_t i = 0; i < line.text.size(); ++i) {
        const wchar_t c = line.text[i];
        if (c == kOpen) {
            FUZZ_CHECK(!inside);
            inside = true;
        }
        if (inside || c == kClose) {
            FUZZ_CHECK(InOutside(line, i));
        }
        if (c == kClose) {
            FUZZ_CHECK(inside);
            inside = false;
        }
    }
    FUZZ_CHECK(!inside);
}

std::wstring HexColour(ReportColor colour)
{
    return FormatMarkupColor(colour);
}

// Splits mark-up text into its CR LF lines; no other CR or LF may be in it.
std::vector<std::wstring_view> MarkupLines(std::wstring_view text)
{
    std::vector<std::wstring_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find(L"\r\n", start);
        FUZZ_CHECK(end != std::wstring_view::npos);
        const std::wstring_view line = text.substr(start, end - start);
        FUZZ_CHECK(line.find_first_of(L"\r\n") == std::wstring_view::npos);
        lines.push_back(line);
        start = end + 2;
    }
    return lines;
}

// The line without the colour mark-up the program wraps it in.
std::wstring_view Unwrapped(std::wstring_view markup, std::wstring_view before, std::wstring_view after)
{
    FUZZ_CHECK(markup.size() >= before.size() + after.size());
    FUZZ_CHECK(markup.substr(0, before.size()) == before);
    FUZZ_CHECK(markup.substr(markup.size() - after.size()) == after);
    return markup.substr(before.size(), markup.size() - before.size() - after.size());
}

void CheckHtml(const Line& line, std::wstring_view markup)
{
    const bool black = line.colour == ReportColor::Black;
    const std::wstring_view inner = Unwrapped(
        markup, black ? std::wstring() : L"<span style=\"color:#" + HexColour(line.colour) + L"\">",
        black ? L"<p>" : L"</span><p>");
    std::wstring shown;
    for (std::size_t i = 0; i < inner.size(); ++i) {
        const wchar_t c = inner[i];
        FUZZ_CHECK(c != L'<' && c != L'>' && c != L'"');
        if (c != L'&') {
            shown.push_back(c);
            continue;
        }
        bool known = false;
        for (const auto& [entity, character] : {std::pair{L"&amp;", L'&'}, std::pair{L"&lt;", L'<'},
                                                std::pair{L"&gt;", L'>'}, std::pair{L"&quot;", L'"'}}) {
            const std::wstring_view name(entity);
            if (inner.substr(i, name.size()) == name) {
                shown.push_back(character);
                i += name.size() - 1;
                known = true;
                break;
            }
        }
        FUZZ_CHECK(known);
    }
    FUZZ_CHECK(shown == line.text);
}

void CheckBBCode(const Line& line, std::wstring_view markup)
{
    const bool black = line.colour == ReportColor::Black;
    const std::wstring_view inner = Unwrapped(
        markup, black ? std::wstring() : L"[color=#" + HexColour(line.colour) + L"]", black ? L"" : L"[/color]");
    constexpr std::wstring_view kBroken = L"[[b][/b]";
    std::size_t at = 0;
    for (std::size_t i = 0; i < line.text.size(); ++i) {
        if (line.text[i] == L'[' && InOutside(line, i)) {
            FUZZ_CHECK(inner.substr(at, kBroken.size()) == kBroken);
            at += kBroken.size();
        } else {
            FUZZ_CHECK(at < inner.size() && inner[at] == line.text[i]);
            ++at;
        }
    }
    FUZZ_CHECK(at == inner.size());
}

bool IsMarker(std::wstring_view text, std::size_t at, std::wstring_view marker)
{
    if (text.size() - at < marker.size()) {
        return false;
    }
    for (std::size_t i = 0; i < marker.size(); ++i) {
        wchar_t c = text[at + i];
        if (c >= L'A' && c <= L'Z') {
            c = static_cast<wchar_t>(c - L'A' + L'a');
        }
        if (c != marker[i]) {
            return false;
        }
    }
    return true;
}

// Reads a line as TikiWiki reads no-parse blocks: from "~np~" to the first "~/np~"
// after it (in either case) the text is shown as it stands.
void CheckTikiWiki(const Line& line, std::wstring_view markup)
{
    const bool black = line.colour == ReportColor::Black;
    const std::wstring_view inner =
        Unwrapped(markup, black ? std::wstring() : L"~~#" + HexColour(line.colour) + L":", black ? L"" : L"~~");
    std::wstring shown;
    std::vector<bool> literal;
    for (std::size_t i = 0; i < inner.size();) {
        if (IsMarker(inner, i, L"~np~")) {
            const std::size_t start = i + 4;
            std::size_t end = start;
            while (end < inner.size() && !IsMarker(inner, end, L"~/np~")) {
                ++end;
            }
            FUZZ_CHECK(end < inner.size());  // every block is closed
            shown.append(inner.substr(start, end - start));
            literal.insert(literal.end(), end - start, true);
            i = end + 5;
        } else {
            FUZZ_CHECK(!IsMarker(inner, i, L"~/np~"));
            shown.push_back(inner[i]);
            literal.push_back(false);
            ++i;
        }
    }
    FUZZ_CHECK(shown == line.text);
    for (std::size_t i = 0; i < line.text.size(); ++i) {
        FUZZ_CHECK(!InOutside(line, i) || literal[i]);
    }
}

// The program's own colour sequences of an ansi line, and the text between them.
std::wstring_view WithoutColourSequences(std::wstring_view line)
{
    if (line.empty() || line.front() != L'\x1b') {
        return line;
    }
    constexpr std::wstring_view kStart = L"\x1b[38;2;";
    constexpr std::wstring_view kReset = L"\x1b[0m";
    FUZZ_CHECK(line.substr(0, kStart.size()) == kStart);
    const std::size_t m = line.find(L'm');
    FUZZ_CHECK(m != std::wstring_view::npos);
    for (std::size_t i = kStart.size(); i < m; ++i) {
        FUZZ_CHECK((line[i] >= L'0' && line[i] <= L'9') || line[i] == L';');
    }
    FUZZ_CHECK(line.size() >= m + 1 + kReset.size());
    FUZZ_CHECK(line.substr(line.size() - kReset.size()) == kReset);
    return line.substr(m + 1, line.size() - m - 1 - kReset.size());
}

class COutput : public IReportOutput {
public:
    bool Text(std::wstring_view text) override
    {
        m_text.append(text);
        return true;
    }
    bool Bytes(std::string_view bytes) override
    {
        m_bytes.append(bytes);
        return true;
    }
    std::wstring m_text;
    std::string m_bytes;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fuzz::CHeapPeak heap;
    FuzzedDataProvider in(data, size);
    const bool marked = in.ConsumeBool();

    ListOptions options;
    options.listMode = in.ConsumeIntegralInRange<std::int32_t>(ListMode::Simple, ListMode::ServicesOnly);
    SetModeFlags(options);
    options.showPid = in.ConsumeBool();
    options.versionInfo = in.ConsumeBool();
    options.showParentPid = in.ConsumeBool();
    options.showCommand = in.ConsumeBool();
    options.hideWindows = in.ConsumeBool();
    options.hideOwn = in.ConsumeBool();
    options.checkFiles = in.ConsumeIntegralInRange<std::int32_t>(CheckFiles::None, CheckFiles::All);

    CPlainSource source;
    Snapshot& facts = source.Facts();
    facts.firewall = FirewallVerdict{FirewallState::On, L"Windows Firewall", L"Windows Firewall", {}, {}, 0};
    facts.systemDirectory = L"C:\\WINDOWS\\system32";
    facts.ownProcessId = in.ConsumeIntegralInRange<std::uint32_t>(0, 8);
    std::vector<RegisteredProduct> products(in.ConsumeIntegralInRange<std::size_t>(0, 2));
    for (RegisteredProduct& product : products) {
        product.kind = static_cast<ProductKind>(in.ConsumeIntegralInRange<int>(0, 2));
        product.displayName = Text(in, marked);
        product.on = in.ConsumeBool();
    }
    facts.registeredProducts = std::move(products);
    ServiceList services(in.ConsumeIntegralInRange<std::size_t>(0, 6));
    for (ServiceEntry& service : services) {
        service.name = Text(in, marked);
        service.processId = in.ConsumeIntegralInRange<std::uint32_t>(0, 8);
        service.state = static_cast<ServiceState>(in.ConsumeIntegralInRange<int>(0, 6));
    }
    facts.services = std::move(services);
    std::vector<ProcessFacts> processes(in.ConsumeIntegralInRange<std::size_t>(0, 6));
    std::uint32_t id = 0;
    for (ProcessFacts& process : processes) {
        process.id = ++id;
        process.parentId = in.ConsumeIntegralInRange<std::uint32_t>(0, 8);
        process.name = Text(in, marked);
        if (in.ConsumeBool()) {
            process.commandLine = Text(in, marked);
        }
        process.company = Text(in, marked);
        process.description = Text(in, marked);
        process.modules.resize(in.ConsumeIntegralInRange<std::size_t>(0, 3));
        for (ModuleFacts& module : process.modules) {
            module.path = Text(in, marked);
            module.company = Text(in, marked);
            module.description = Text(in, marked);
        }
        if (in.ConsumeBool()) {
            source.SetAuthenticity(process.name, {static_cast<AuthenticityState>(in.ConsumeIntegralInRange<int>(0, 3)),
                                                  AuthenticitySource::None, {}, Text(in, marked)});
        }
    }
    facts.processes = std::move(processes);

    ActivityTable activity;
    std::ostringstream messages;
    const Listing listing = MakeListing(options, L"user", source, Tables(), activity, messages);

    // The report's lines with where their outside text sits, and the window's view.
    std::vector<Line> lines;
    CReportLineWriter lineWriter([&lines](std::wstring_view text, ReportColor colour, OutsideSpans outside) {
        lines.push_back({std::wstring(text), colour, {outside.begin(), outside.end()}});
    });
    WriteReport(listing, lineWriter);
    lineWriter.Finish();
    FUZZ_CHECK(lines.size() == ExpectedLineCount(listing));
    std::size_t nonEmpty = 0;
    for (const Line& line : lines) {
        for (const wchar_t c : line.text) {
            FUZZ_CHECK(!sys::IsControlCharacter(c));
        }
        if (marked) {
            CheckMarked(line);
        }
        nonEmpty += !line.text.empty();
    }
    CMemoryReportView memory;
    CMarkedReportView view(memory);
    WriteReport(listing, view);
    FUZZ_CHECK(view.GetLineCount() == static_cast<int>(lines.size()) + 1);  // and the empty one after the last break

    const std::pair<OutputFormat, MarkupFormat> markupForms[] = {{OutputFormat::BBCode, MarkupFormat::BBCode},
                                                                  {OutputFormat::Html, MarkupFormat::Html},
                                                                  {OutputFormat::TikiWiki, MarkupFormat::TikiWiki}};
    for (const auto& [outputFormat, markupFormat] : markupForms) {
        const std::wstring markup = RenderMarkup(view, markupFormat);
        COutput printed;
        CReportPrinter printer(outputFormat, printed);
        WriteReport(listing, printer);
        FUZZ_CHECK(printer.Finish());
        FUZZ_CHECK(printed.m_bytes == sys::WideToCodePage(markup));

        const std::vector<std::wstring_view> markupLines = MarkupLines(markup);
        FUZZ_CHECK(markupLines.size() == nonEmpty);
        std::size_t next = 0;
        for (const Line& line : lines) {
            if (line.text.empty()) {
                continue;
            }
            const std::wstring_view written = markupLines[next++];
            switch (markupFormat) {
            case MarkupFormat::BBCode: CheckBBCode(line, written); break;
            case MarkupFormat::Html: CheckHtml(line, written); break;
            case MarkupFormat::TikiWiki: CheckTikiWiki(line, written); break;
            case MarkupFormat::Plain: break;
            }
        }
    }

    for (const OutputFormat format : {OutputFormat::Plain, OutputFormat::Ansi}) {
        COutput printed;
        CReportPrinter printer(format, printed);
        WriteReport(listing, printer);
        FUZZ_CHECK(printer.Finish());
        std::size_t count = 0;
        std::size_t start = 0;
        for (std::size_t end = printed.m_text.find(L'\n'); end != std::wstring::npos;
             end = printed.m_text.find(L'\n', start)) {
            const std::wstring_view line = std::wstring_view(printed.m_text).substr(start, end - start);
            FUZZ_CHECK(count < lines.size());
            const std::wstring_view text = format == OutputFormat::Ansi ? WithoutColourSequences(line) : line;
            FUZZ_CHECK(text == lines[count].text);
            for (const wchar_t c : text) {
                FUZZ_CHECK(!sys::IsControlCharacter(c));
            }
            ++count;
            start = end + 1;
        }
        FUZZ_CHECK(start == printed.m_text.size());
        FUZZ_CHECK(count == lines.size());
    }

    const std::string json = WriteJsonReport(listing, MachineContext{L"host", "0", {}, false});
    FUZZ_CHECK(!json.empty());
    for (const char c : json) {
        FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20);
    }
    FUZZ_CHECK(!nlohmann::json::parse(json, nullptr, false).is_discarded());
    heap.CheckBound();
    return 0;
}
