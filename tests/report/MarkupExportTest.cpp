// SPDX-License-Identifier: GPL-2.0-or-later
#include "report/MarkupExport.h"

#include <gtest/gtest.h>

#include <utility>

#include "platform/System.h"
#include "text/CodePage.h"
#include "report/ActivityTable.h"
#include "report/MarkedReportView.h"
#include "report/MemoryClipboard.h"
#include "report/MemoryReportView.h"
#include "report/ReportBuilder.h"
#include "sources/plain/PlainSource.h"
#include "tests/report/ReportTestSupport.h"
#include "tests/report/TestListing.h"

namespace {

using C = ReportColor;
using Appends = std::vector<std::pair<std::wstring, ReportColor>>;

// Appends each pair in order. One append may hold several CR LF lines, and all of them take its
// colour.
void Fill(ReportView& view, const Appends& appends)
{
    for (const auto& [text, colour] : appends) {
        view.AppendReportText(text, colour);
    }
}

// The fixture holds the code page the export encodes with. It points at the UTF-8 page by default,
// and a test may repoint it before calling Export. The pointer refers to an object returned by the
// platform layer; the fixture does not own it.
class MarkupExport : public ::testing::Test {
protected:
    // The bytes CopyAllToClipboard places for the given view content, in UTF-8 unless
    // a test chooses another code page.
    std::string Export(const Appends& appends, MarkupFormat format)
    {
        CMemoryReportView view;
        Fill(view, appends);
        CMemoryClipboard clipboard;
        // Export expects success and exactly one placement. If no text was placed, value_or yields
        // a marker string, so the comparison fails visibly instead of the test throwing.
        EXPECT_TRUE(CopyAllToClipboard(view, format, clipboard, *m_codePage));
        EXPECT_EQ(clipboard.PlaceCount(), 1);
        return clipboard.Text().value_or("<nothing placed>");
    }

    const sys::CodePage* m_codePage = &sys::Utf8CodePage();
};

// The cast value shows the layout: 0x123456 comes out as "563412". The two-digit byte pairs are
// reversed whole, so the lowest byte is written first as red and the highest last as blue.
TEST_F(MarkupExport, ColoursAreWrittenRedGreenBlueByWholePairs)
{
    const std::vector<std::pair<ReportColor, std::wstring>> cases = {
        {C::Black, L"000000"},  {C::Red, L"FF0000"},    {C::Green, L"00C000"},
        {C::Blue, L"0000FF"},   {C::Orange, L"FF9900"}, {C::DarkYellow, L"C0C000"},
        {static_cast<ReportColor>(0x123456), L"563412"},
    };
    for (const auto& [colour, hex] : cases) {
        EXPECT_EQ(FormatMarkupColor(colour), hex);
    }
}

// Black text gets no colour markup in any format. HTML ends every line with <p> before CR LF,
// coloured or not.
TEST_F(MarkupExport, WorkedExamplesByteForByte)
{
    const Appends report = {{L"Windows Firewall is on\r\n", C::Red},
                            {L"No known processes detected\r\n", C::Black}};
    const std::vector<std::pair<MarkupFormat, std::string>> cases = {
        {MarkupFormat::BBCode,
         "[color=#FF0000]Windows Firewall is on[/color]\r\nNo known processes detected\r\n"},
        {MarkupFormat::Html,
         "<span style=\"color:#FF0000\">Windows Firewall is on</span><p>\r\nNo known processes detected<p>\r\n"},
        {MarkupFormat::TikiWiki, "~~#FF0000:Windows Firewall is on~~\r\nNo known processes detected\r\n"},
    };
    for (const auto& [format, expected] : cases) {
        EXPECT_EQ(Export(report, format), expected) << static_cast<int>(format);
    }
}

// An append of several lines is split, and each line is wrapped on its own. Lines that are empty,
// whatever their colour, are left out of the export entirely.
TEST_F(MarkupExport, BlockLinesEachGetTheirOwnMarkupAndEmptyLinesVanish)
{
    const Appends report = {
        {L"error checking Windows Firewall\r\n", C::Blue},
        {L"\r\n", C::Black},
        {L"C:\\own\\Kestrove.EXE\r\n-- C:\\own\\a.dll\r\n", C::DarkYellow},
        {L"\r\n\r\n", C::Orange},
        {L"plain\r\n", C::Black},
    };
    const std::vector<std::pair<MarkupFormat, std::string>> cases = {
        {MarkupFormat::BBCode,
         "[color=#0000FF]error checking Windows Firewall[/color]\r\n"
         "[color=#C0C000]C:\\own\\Kestrove.EXE[/color]\r\n"
         "[color=#C0C000]-- C:\\own\\a.dll[/color]\r\n"
         "plain\r\n"},
        {MarkupFormat::Html,
         "<span style=\"color:#0000FF\">error checking Windows Firewall</span><p>\r\n"
         "<span style=\"color:#C0C000\">C:\\own\\Kestrove.EXE</span><p>\r\n"
         "<span style=\"color:#C0C000\">-- C:\\own\\a.dll</span><p>\r\n"
         "plain<p>\r\n"},
        {MarkupFormat::TikiWiki,
         "~~#0000FF:error checking Windows Firewall~~\r\n"
         "~~#C0C000:C:\\own\\Kestrove.EXE~~\r\n"
         "~~#C0C000:-- C:\\own\\a.dll~~\r\n"
         "plain\r\n"},
    };
    for (const auto& [format, expected] : cases) {
        EXPECT_EQ(Export(report, format), expected) << static_cast<int>(format);
    }
}

// No outside stretches are named here. HTML turns <, >, & and quotes into entities; the other two
// formats copy the text as it stands, brackets and tildes included.
TEST_F(MarkupExport, OnlyHtmlEscapesTheLineText)
{
    const Appends report = {{L"a<b> & \"c\" [b]x[/b] ~~y~~\r\n", C::Green}, {L"<i>\r\n", C::Black}};
    const std::vector<std::pair<MarkupFormat, std::string>> cases = {
        {MarkupFormat::BBCode, "[color=#00C000]a<b> & \"c\" [b]x[/b] ~~y~~[/color]\r\n<i>\r\n"},
        {MarkupFormat::Html,
         "<span style=\"color:#00C000\">a&lt;b&gt; &amp; &quot;c&quot; [b]x[/b] ~~y~~</span><p>\r\n"
         "&lt;i&gt;<p>\r\n"},
        {MarkupFormat::TikiWiki, "~~#00C000:a<b> & \"c\" [b]x[/b] ~~y~~~~\r\n<i>\r\n"},
    };
    for (const auto& [format, expected] : cases) {
        EXPECT_EQ(Export(report, format), expected) << static_cast<int>(format);
    }
}

TEST_F(MarkupExport, EmptyViewPlacesAnEmptyText)
{
    for (auto format : {MarkupFormat::BBCode, MarkupFormat::Html, MarkupFormat::TikiWiki}) {
        // An empty view still succeeds and places one empty text, since Export also asserts a
        // single placement.
        EXPECT_EQ(Export({}, format), "") << static_cast<int>(format);
        // A view of nothing but empty lines is empty for the export too.
        EXPECT_EQ(Export({{L"\r\n\r\n", C::Red}}, format), "") << static_cast<int>(format);
    }
}

TEST_F(MarkupExport, LastLineWithoutBreakStillEndsInCrLf)
{
    // The last line has no break in the view, yet it gets its own wrapper and a closing CR LF.
    EXPECT_EQ(Export({{L"a\r\nb", C::Red}}, MarkupFormat::BBCode),
              "[color=#FF0000]a[/color]\r\n[color=#FF0000]b[/color]\r\n");
}

// With Latin-1 each character takes one byte. Each character the page lacks becomes a single "?",
// and the emoji also gives one, even though it is two code units in UTF-16.
TEST_F(MarkupExport, CharactersMissingFromTheCodePageBecomeQuestionMarks)
{
    // e acute is in Latin-1, Omega and the emoji (a surrogate pair on Windows) are not.
    const Appends report = {{L"caf\u00e9 \u03a9 \U0001F600\r\n", C::Red}};
    // Set before Export, which reads m_codePage when it encodes.
    m_codePage = &sys::Latin1CodePage();
    EXPECT_EQ(Export(report, MarkupFormat::BBCode), "[color=#FF0000]caf\xe9 ? ?[/color]\r\n");
}

TEST_F(MarkupExport, MultiByteCharactersSurviveWhole)
{
    // In UTF-8 the text takes more bytes than it has characters; all of them arrive.
    const Appends report = {{L"\u00e9\u03a9\u4e2d\U0001F600\r\n", C::Black}};
    // Four characters turn into ten UTF-8 bytes, and the expected string requires every one of
    // them.
    EXPECT_EQ(Export(report, MarkupFormat::Html), "\xc3\xa9\xce\xa9\xe4\xb8\xad\xf0\x9f\x98\x80<p>\r\n");
}

// The call uses the default code page. When the clipboard is held elsewhere, it reports failure
// and places nothing, not even an empty text.
TEST_F(MarkupExport, ClipboardHeldByAnotherProgramIsLeftAlone)
{
    CMemoryReportView view;
    Fill(view, {{L"Windows Firewall is on\r\n", C::Red}});
    CMemoryClipboard clipboard;
    clipboard.SetHeldByOther(true);
    EXPECT_FALSE(CopyAllToClipboard(view, MarkupFormat::BBCode, clipboard));
    EXPECT_FALSE(clipboard.Text().has_value());
    EXPECT_EQ(clipboard.PlaceCount(), 0);
}

// Plain goes through the view's own clipboard, given to its constructor, and not the one passed to
// the export. So the export clipboard stays untouched while the call still reports success, and
// the text arrives unmarked with its empty line kept.
TEST_F(MarkupExport, PlainIsTheViewsOwnCopyWithEmptyLinesKept)
{
    CMemoryClipboard viewClipboard;
    CMemoryClipboard exportClipboard;
    CMemoryReportView view(&viewClipboard);
    Fill(view, {{L"a <b>\r\n\r\n", C::Red}, {L"c\r\n", C::Black}});
    EXPECT_TRUE(CopyAllToClipboard(view, MarkupFormat::Plain, exportClipboard));
    EXPECT_EQ(viewClipboard.Text(), std::string("a <b>\r\n\r\nc\r\n"));
    EXPECT_EQ(exportClipboard.PlaceCount(), 0);
    // The whole text stays selected.
    EXPECT_EQ(view.SelectionStart(), 0);
    // The selection covers the whole text afterwards, from 0 to the full length.
    EXPECT_EQ(view.SelectionEnd(), view.GetTextLength());
}

TEST_F(MarkupExport, ExportReadsTheViewWithoutChangingIt)
{
    CMemoryReportView view;
    Fill(view, {{L"one\r\n", C::Red}, {L"two\r\n\r\n", C::Blue}});
    const std::wstring before = view.Text();
    CMemoryClipboard clipboard;
    ASSERT_TRUE(CopyAllToClipboard(view, MarkupFormat::TikiWiki, clipboard));
    EXPECT_EQ(view.Text(), before);
    // The caret is left at the start of the last line that is not empty.
    EXPECT_EQ(view.SelectionStart(), view.LineIndex(1));
    EXPECT_EQ(view.SelectionEnd(), view.LineIndex(1));
}

TEST_F(MarkupExport, UnknownFormatPlacesNothing)
{
    CMemoryReportView view;
    Fill(view, {{L"x\r\n", C::Red}});
    CMemoryClipboard clipboard;
    // Format values outside the enum place nothing and report failure; rendering a negative one
    // gives an empty string.
    EXPECT_FALSE(CopyAllToClipboard(view, static_cast<MarkupFormat>(7), clipboard));
    EXPECT_EQ(clipboard.PlaceCount(), 0);
    EXPECT_EQ(RenderMarkup(view, static_cast<MarkupFormat>(-1)), L"");
}

// Text from outside holds mark-up of every form; the program's words around it do
// not. Only the outside stretches are kept from working: HTML escapes every line, as
// before; BBCode breaks each "[" of them; TikiWiki puts them between its no-parse
// markers, whose closing marker inside them is split so that it closes nothing.
TEST_F(MarkupExport, OutsideTextAddsNoMarkupAndTheProgramsWordsStay)
{
    // One line built from the program's own prefix, an outside stretch and a fixed own suffix. The
    // expected BBCode and TikiWiki forms are given without that suffix; the loop inserts it.
    struct Case {
        const char* what;
        std::wstring own;  // written before the outside text
        std::wstring outside;
        ReportColor colour;
        std::wstring bbcode;
        std::wstring tikiwiki;
    };
    // BBCode turns each outside "[" into "[[b][/b]", where an empty bold pair keeps the bracket
    // from opening a tag. TikiWiki splits any case of "~/np", even without its last tilde, by
    // closing before it and reopening, so "a~/Np" gives "~np~a~~/np~~np~/Np~/np~".
    const Case cases[] = {
        {"BBCode tags", L"-- ", L"[url=http://x.example]Click[/url]", C::Red,
         L"[color=#FF0000]-- [[b][/b]url=http://x.example]Click[[b][/b]/url][/color]",
         L"~~#FF0000:-- ~np~[url=http://x.example]Click[/url]~/np~~~"},
        {"TikiWiki colour and links", L"", L"~~#FF0000:x~~ __b__ ((Page)) [http://y]", C::Black,
         L"~~#FF0000:x~~ __b__ ((Page)) [[b][/b]http://y]",
         L"~np~~~#FF0000:x~~ __b__ ((Page)) [http://y]~/np~"},
        {"a closing no-parse marker in either case", L"", L"a~/np~__b__~/NP~c", C::Blue,
         L"[color=#0000FF]a~/np~__b__~/NP~c[/color]",
         L"~~#0000FF:~np~a~~/np~~np~/np~__b__~~/np~~np~/NP~c~/np~~~"},
        {"a text that ends in the start of the closing marker", L"", L"a~/Np", C::Blue,
         L"[color=#0000FF]a~/Np[/color]", L"~~#0000FF:~np~a~~/np~~np~/Np~/np~~~"},
        {"a bracket that ends the text, before the colour's close", L"x ", L"[", C::Green,
         L"[color=#00C000]x [[b][/b][/color]", L"~~#00C000:x ~np~[~/np~~~"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring line = c.own + c.outside + L" [not verified: x]";
        // A span is the outside stretch's start and length within the line. For "-- " followed by
        // a 33-character URL text it is {3, 33}, which leaves the suffix outside it.
        const std::vector<OutsideSpan> outside = {{c.own.size(), c.outside.size()}};
        std::wstring bbcode;
        std::wstring tikiwiki;
        std::wstring html;
        std::wstring unmarked;
        AppendMarkupLine(bbcode, MarkupFormat::BBCode, line, c.colour, outside);
        AppendMarkupLine(tikiwiki, MarkupFormat::TikiWiki, line, c.colour, outside);
        AppendMarkupLine(html, MarkupFormat::Html, line, c.colour, outside);
        // HTML already escapes every line, so naming outside spans must change nothing; the line
        // without spans gives the reference.
        AppendMarkupLine(unmarked, MarkupFormat::Html, line, c.colour);
        // The program's own bracket after the outside text is written as it stands.
        const std::wstring closeColour = c.colour == C::Black ? L"" : L"[/color]";
        std::wstring expected = c.bbcode;
        expected.insert(expected.size() - closeColour.size(), L" [not verified: x]");
        EXPECT_EQ(bbcode, expected + L"\r\n");
        const std::wstring closeTiki = c.colour == C::Black ? L"" : L"~~";
        expected = c.tikiwiki;
        expected.insert(expected.size() - closeTiki.size(), L" [not verified: x]");
        EXPECT_EQ(tikiwiki, expected + L"\r\n");
        EXPECT_EQ(html, unmarked);
    }
}

// The whole way from a listing to the clipboard: the report written into the window's
// view, the export reading it back. Names, paths, descriptions and service names from
// the machine are outside text; the labels and notes are the program's.
class OutsideTextExport : public MarkupExport {
protected:
    // One snapshot with the firewall on, a process whose name, company, description and module all
    // carry markup, one service and one registered product. Every outside string there mixes
    // BBCode, TikiWiki or no-parse markers.
    OutsideTextExport()
    {
        Snapshot& facts = m_source.Facts();
        facts.firewall = FirewallVerdict{FirewallState::On, L"Windows Firewall", L"Windows Firewall", {}, {}, 0};
        ProcessFacts evil;
        evil.id = 7;
        evil.name = L"C:\\[b]x\\~~#FF0000:avguard~~.exe";
        evil.company = L"[url=http://x.example]Avira[/url]";
        evil.description = L"__bold__ ((Page))";
        evil.modules = {{L"C:\\[img]m.dll", L"[u]Co", L"~/np~d"}};
        facts.processes = std::vector<ProcessFacts>{evil};
        facts.services = ServiceList{{L"[color=red]svc~~", 7}};
        facts.registeredProducts =
            std::vector<RegisteredProduct>{{ProductKind::Antivirus, L"[url=http://x.example]AV[/url]", true, true, {}, {}}};
        // Keyed by the process name, so the unverified result, whose reason also carries a
        // bracket, attaches to that one process.
        m_source.SetAuthenticity(evil.name, {AuthenticityState::Unverified, AuthenticitySource::None, {},
                                             L"differs from package [b]p"});
    }

    // The listing writes into a marked view layered over the memory view, and the export reads the
    // marked view. File checks are limited to recognised processes, and the expected lines below
    // show the authenticity note for this process. Messages go to a stream that no assertion
    // reads.
    std::string ExportListing(std::int32_t mode, MarkupFormat format)
    {
        CMemoryReportView memory;
        CMarkedReportView view(memory);
        ActivityTable activity;
        std::ostringstream messages;
        ListOptions options = ReportOptions(mode);
        options.checkFiles = CheckFiles::Recognised;
        ListProcesses(options, L"alice", m_source, BuiltInTables(), activity, view, messages);
        CMemoryClipboard clipboard;
        EXPECT_TRUE(CopyAllToClipboard(view, format, clipboard, *m_codePage));
        return clipboard.Text().value_or("<nothing placed>");
    }

    CPlainSource m_source;
};

TEST_F(OutsideTextExport, ProcessModuleServiceAndSummaryLinesKeepTheirMarkupOut)
{
    // The note's own bracket stays; the reason in it may name a package, and is marked.
    EXPECT_EQ(ExportListing(ListMode::ProcessesServices, MarkupFormat::BBCode),
              "[color=#FF0000]Windows Firewall is on[/color]\r\n"
              "[color=#0000FF]C:\\[[b][/b]b]x\\~~#FF0000:avguard~~.exe ([[b][/b]url=http://x.example]Avira"
              "[[b][/b]/url] / __bold__ ((Page)))  [not verified: differs from package [[b][/b]b]p][/color]\r\n"
              "[color=#0000FF]-- [[b][/b]color=red]svc~~[/color]\r\n");
    // TikiWiki wraps each outside stretch in its own no-parse pair. Within the process name, the
    // inner "~~" stays inside that pair instead of closing the colour.
    EXPECT_EQ(ExportListing(ListMode::ProcessesServices, MarkupFormat::TikiWiki),
              "~~#FF0000:Windows Firewall is on~~\r\n"
              "~~#0000FF:~np~C:\\[b]x\\~~#FF0000:avguard~~.exe~/np~ (~np~[url=http://x.example]Avira[/url]~/np~ / "
              "~np~__bold__ ((Page))~/np~)  [not verified: ~np~differs from package [b]p~/np~]~~\r\n"
              "~~#0000FF:-- ~np~[color=red]svc~~~/np~~~\r\n");
    // In module mode the module line follows the process line. Its description "~/np~d" shows the
    // closing marker split inside its own no-parse stretch.
    EXPECT_EQ(ExportListing(ListMode::ProcessesModules, MarkupFormat::TikiWiki),
              "~~#FF0000:Windows Firewall is on~~\r\n"
              "~~#0000FF:~np~C:\\[b]x\\~~#FF0000:avguard~~.exe~/np~ (~np~[url=http://x.example]Avira[/url]~/np~ / "
              "~np~__bold__ ((Page))~/np~)  [not verified: ~np~differs from package [b]p~/np~]~~\r\n"
              "~~#0000FF:-- ~np~C:\\[img]m.dll~/np~ (~np~[u]Co~/np~ / ~np~~~/np~~np~/np~d~/np~)~~\r\n");
    // Simple mode writes the registered product and the summaries. The company line is black, so
    // it has no wrapper, while the process name and reason in the orange note keep their brackets
    // broken.
    EXPECT_EQ(ExportListing(ListMode::Simple, MarkupFormat::BBCode),
              "[color=#FF0000]Windows Firewall is on[/color]\r\n"
              "[color=#FF9900]Registered antivirus: [[b][/b]url=http://x.example]AV[[b][/b]/url] (on, up to date)"
              "[/color]\r\n"
              "1 processes from Avira detected\r\n"
              "[color=#FF9900]Not verified: C:\\[[b][/b]b]x\\~~#FF0000:avguard~~.exe (Avira): differs from package "
              "[[b][/b]b]p[/color]\r\n");
    // Services-only mode writes the service name as a black line, so only its first "[" is broken
    // and the trailing "~~" stays plain.
    EXPECT_EQ(ExportListing(ListMode::ServicesOnly, MarkupFormat::BBCode),
              "[color=#FF0000]Windows Firewall is on[/color]\r\n"
              "[[b][/b]color=red]svc~~\r\n");
}

}  // namespace
