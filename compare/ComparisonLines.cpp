// SPDX-License-Identifier: GPL-2.0-or-later
#include "compare/ComparisonLines.h"

#include "report/MachineNames.h"
#include "report/MarkedText.h"
#include "report/ReportLineWriter.h"
#include "text/Utf8.h"

namespace {

// Builds one report line at a time in a CMarkedText and passes it to the writer at End. Every line
// must open with Begin, the only call that clears the text; without it, the words of a line
// already passed on would carry into the next one.
class CLines {
public:
    // The writer is held by reference, so it must outlive this object; WriteComparison keeps both
    // on its own stack.
    explicit CLines(ReportWriter& writer) : m_writer(writer) {}

    // Starts a line with words of the program's own.
    CLines& Begin(std::wstring_view words)
    {
        // The previous line's text and spans stay in m_line after End; clearing them here keeps
        // each line apart.
        m_line.Clear();
        m_line.Own(words);
        return *this;
    }
    CLines& Words(std::wstring_view words)
    {
        m_line.Own(words);
        return *this;
    }
    // Text from a listing: its control characters shown as "?", and marked as from
    // outside, so that the mark-up forms never obey it.
    CLines& Shown(std::wstring_view text)
    {
        m_line.Outside(text);
        return *this;
    }
    void End(ReportColor colour)
    {
        // The line is ended before its text and spans are read. Both go to the writer together, so
        // it can tell text from a listing apart from the program's own words.
        m_line.EndLine();
        m_writer.AppendMarkedText(m_line.Text(), colour, m_line.Spans());
    }

private:
    ReportWriter& m_writer;
    CMarkedText m_line{true};
};

// ModeName, ServiceStateName and a product's kind give narrow ASCII names, while Words takes wide
// text.
std::wstring Wide(const char* ascii)
{
    return sys::Utf8ToWide(ascii);
}

// One header line per listing. The listing made now is named by kListingNow; any other is named by
// its file, shown as outside text. For example, a JSON listing with a time and no host gives
// "Before: FILE (MODE mode, TIME)".
void Origin(CLines& lines, const wchar_t* side, const ListingOrigin& origin, std::int32_t mode)
{
    lines.Begin(side);
    if (origin.kind == "live") {
        lines.Words(kListingNow);
    } else {
        lines.Shown(origin.file);
    }
    // A plain-text report's line stops after its file name, with no mode, time or host.
    if (origin.kind == "text") {
        lines.Words(L" (plain-text report)").End(ReportColor::Black);
        return;
    }
    lines.Words(L" (").Words(Wide(ModeName(mode))).Words(L" mode");
    if (!origin.time.empty()) {
        // The recorded time is kept as narrow UTF-8 text, and it is still shown as outside text
        // because it comes from the listing.
        lines.Words(L", ").Shown(sys::Utf8ToWide(origin.time));
    }
    if (!origin.host.empty()) {
        lines.Words(L", ").Shown(origin.host);
    }
    lines.Words(L")").End(ReportColor::Black);
}

// A part is named only when exactly one listing has it; a part that both listings lack is not
// mentioned. For example, if the before listing had services and processes and the after listing
// had only processes, the line reads "Not compared, in one listing only: services".
void NotCompared(CLines& lines, const Comparison& comparison)
{
    const ComparedParts& before = comparison.beforeHas;
    const ComparedParts& after = comparison.afterHas;
    std::wstring missing;
    // The pointer to a member lets one lambda test the same flag of ComparedParts on both sides.
    const auto add = [&](bool ComparedParts::*part, const wchar_t* name) {
        if (before.*part != after.*part) {
            // A separator goes before every name except the first.
            missing += missing.empty() ? L"" : L", ";
            missing += name;
        }
    };
    add(&ComparedParts::firewall, L"the firewall");
    add(&ComparedParts::registeredProducts, L"registered products");
    add(&ComparedParts::services, L"services");
    add(&ComparedParts::processes, L"processes");
    add(&ComparedParts::processList, L"processes one by one");
    add(&ComparedParts::modules, L"modules");
    if (!missing.empty()) {
        lines.Begin(L"Not compared, in one listing only: ").Words(missing).End(ReportColor::Black);
    }
}

// Opens a product line but does not end it; each caller adds End with its own colour. The label
// comes from the listing, so it is shown as outside text. The kind is the program's own word.
void Product(CLines& lines, const wchar_t* change, const ProductComparison& product)
{
    lines.Begin(change).Shown(product.label).Words(L" (").Words(Wide(product.kind.c_str())).Words(L")");
}

// Adds the place to the current line without Begin or End; its callers wrap it. The command line
// appears only where the listing read one.
void Place(CLines& lines, const SourceComparison& source)
{
    switch (source.type) {
    case SourceType::Process: lines.Words(L"process "); break;
    case SourceType::Service: lines.Words(L"service "); break;
    case SourceType::Registered: lines.Words(L"registered "); break;
    }
    lines.Shown(source.name);
    if (source.commandLine) {
        lines.Words(L" (command line: ").Shown(*source.commandLine).Words(L")");
    }
}

// The same pattern as Place, for the key of a process or of a module's process.
void Process(CLines& lines, const ProcessKey& key)
{
    lines.Shown(key.name);
    if (key.commandLine) {
        lines.Words(L" (command line: ").Shown(*key.commandLine).Words(L")");
    }
}

// When was is true, the wording is the past tense used inside the brackets for the before state. A
// value outside the three cases gives empty text.
const wchar_t* FirewallStateText(FirewallState state, bool was)
{
    switch (state) {
    case FirewallState::On: return was ? L"was on" : L"is on";
    case FirewallState::Off: return was ? L"was off" : L"is off";
    case FirewallState::Error: return was ? L"could not be checked before" : L"could not be checked";
    }
    return L"";
}

// Unknown is worded "not checkable", to match the other three words.
const wchar_t* AuthenticityText(AuthenticityState state)
{
    switch (state) {
    case AuthenticityState::Verified: return L"verified";
    case AuthenticityState::Tampered: return L"tampered";
    case AuthenticityState::Unverified: return L"unverified";
    case AuthenticityState::Unknown: return L"not checkable";
    }
    return L"";
}

// A state that changed: "-- PLACE is NOW (was THEN)", Green when it became the good one.
void StateLine(CLines& lines, const SourceComparison& source, const wchar_t* now, const wchar_t* then, bool good)
{
    lines.Begin(L"-- ");
    Place(lines, source);
    lines.Words(L" is ").Words(now).Words(L" (was ").Words(then).Words(L")");
    lines.End(good ? ReportColor::Green : ReportColor::Red);
}

// A Same place writes nothing, and a New or Gone place writes one line. A Changed place writes one
// line for each state that is set, up to four lines, each repeating the place.
void SourceLines(CLines& lines, const SourceComparison& source)
{
    switch (source.change) {
    case Change::Same:
        return;
    case Change::New:
    case Change::Gone:
        lines.Begin(source.change == Change::New ? L"-- new " : L"-- gone ");
        Place(lines, source);
        lines.End(source.change == Change::New ? ReportColor::Green : ReportColor::Red);
        return;
    case Change::Changed:
        break;
    }
    if (const auto& state = source.authenticity) {
        StateLine(lines, source, AuthenticityText(state->after), AuthenticityText(state->before),
                  state->after == AuthenticityState::Verified);
    }
    if (const auto& state = source.serviceState) {
        const std::wstring now = Wide(ServiceStateName(state->after));
        const std::wstring then = Wide(ServiceStateName(state->before));
        // The two texts are named so that the pointers passed to StateLine stay valid for the
        // call.
        StateLine(lines, source, now.c_str(), then.c_str(), state->after == ServiceState::Running);
    }
    if (const auto& state = source.on) {
        // The line is Green only when the product is now on. The upToDate line below follows the
        // same rule.
        StateLine(lines, source, state->after ? L"on" : L"off", state->before ? L"on" : L"off", state->after);
    }
    if (const auto& state = source.upToDate) {
        StateLine(lines, source, state->after ? L"up to date" : L"out of date",
                  state->before ? L"up to date" : L"out of date", state->after);
    }
}

// A New or Gone product lists each of its places in the product's colour, with no state changes. A
// Changed product gets an Orange heading, then SourceLines for each place; its Same places print
// nothing.
void ProductLines(CLines& lines, const ProductComparison& product)
{
    const bool gone = product.change == Change::Gone;
    if (gone || product.change == Change::New) {
        const ReportColor colour = gone ? ReportColor::Red : ReportColor::Green;
        Product(lines, gone ? L"Gone: " : L"New: ", product);
        lines.End(colour);
        for (const SourceComparison& source : product.sources) {
            lines.Begin(L"-- ");
            Place(lines, source);
            lines.End(colour);
        }
        return;
    }
    Product(lines, L"Changed: ", product);
    lines.End(ReportColor::Orange);
    for (const SourceComparison& source : product.sources) {
        SourceLines(lines, source);
    }
}

}  // namespace

void WriteComparison(const Comparison& comparison, ReportWriter& writer)
{
    // The report is cleared first, so writing again replaces the earlier comparison instead of
    // adding to it.
    writer.ClearReport();
    CLines lines(writer);
    Origin(lines, L"Before: ", comparison.before, comparison.beforeMode);
    Origin(lines, L"After: ", comparison.after, comparison.afterMode);
    NotCompared(lines, comparison);

    // The firewall is dereferenced only when FirewallChanged() holds.
    if (comparison.FirewallChanged()) {
        const BeforeAfter<FirewallVerdict>& firewall = *comparison.firewall;
        lines.Begin(L"Changed: ").Shown(firewall.after.name).Words(L" ");
        lines.Words(FirewallStateText(firewall.after.state, false)).Words(L" (");
        lines.Words(FirewallStateText(firewall.before.state, true)).Words(L")");
        // Green only when the firewall is now on; Off and Error both give Red.
        lines.End(firewall.after.state == FirewallState::On ? ReportColor::Green : ReportColor::Red);
    }
    // The three passes group the products: all Gone products first, then New, then Changed. Within
    // each group, products keep their order in comparison.products.
    for (const Change change : {Change::Gone, Change::New, Change::Changed}) {
        for (const ProductComparison& product : comparison.products) {
            if (product.change == change) {
                ProductLines(lines, product);
            }
        }
    }
    for (const ProcessChange& process : comparison.processes) {
        const bool gone = process.change == Change::Gone;
        lines.Begin(gone ? L"Gone: " : L"New: ");
        // A count of 1 gives "New: process PATH"; a count of 2 gives "New: 2 processes PATH". Any
        // change other than Gone is worded as New.
        if (process.count == 1) {
            lines.Words(L"process ");
        } else {
            lines.Words(std::to_wstring(process.count)).Words(L" processes ");
        }
        Process(lines, process.key);
        lines.End(gone ? ReportColor::Red : ReportColor::Green);
    }
    for (const ModuleChange& module : comparison.modules) {
        const bool gone = module.change == Change::Gone;
        lines.Begin(gone ? L"Gone: module " : L"New: module ").Shown(module.path).Words(L" in process ");
        Process(lines, module.process);
        lines.End(gone ? ReportColor::Red : ReportColor::Green);
    }
    // This line appears only when Changed() is false; unchanged products still follow it.
    if (!comparison.Changed()) {
        lines.Begin(L"No security-relevant change").End(ReportColor::Black);
    }
    // Same products come last, each once, after any change lines.
    for (const ProductComparison& product : comparison.products) {
        if (product.change == Change::Same) {
            Product(lines, L"Unchanged: ", product);
            lines.End(ReportColor::Black);
        }
    }
}

// Runs the same WriteComparison through a CReportLineWriter whose callback collects each line's
// text and colour. Finish is called before out is returned.
std::vector<std::pair<std::wstring, ReportColor>> ComparisonLines(const Comparison& comparison)
{
    std::vector<std::pair<std::wstring, ReportColor>> out;
    CReportLineWriter writer(
        [&out](std::wstring_view text, ReportColor colour, OutsideSpans) { out.emplace_back(std::wstring(text), colour); });
    WriteComparison(comparison, writer);
    writer.Finish();
    return out;
}
