// SPDX-License-Identifier: GPL-2.0-or-later
// kestrove-cli: the report on standard output, for a terminal, a script or a post.
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/cli/CliOptions.h"
#include "app/cli/CompareInput.h"
#include "app/cli/HostName.h"
#include "app/cli/ListingPrinter.h"
#include "app/cli/OutputFile.h"
#include "app/cli/ReportPrinter.h"
#include "app/cli/StandardStreams.h"
#include "app/cli/SystemPaths.h"
#include "app/NativeSource.h"
#include "compare/Comparison.h"
#include "compare/ComparisonJson.h"
#include "compare/ComparisonLines.h"
#include "compare/FactsOfListing.h"
#include "recognition/SignatureSources.h"
#include "report/ActivityTable.h"
#include "report/MachineContext.h"
#include "report/MachineNames.h"
#include "report/Listing.h"
#include "report/ReportLines.h"
#include "sources/emulation/ReplaySource.h"
#include "text/CodePage.h"

namespace {

ListOptions ToListOptions(const CliOptions& cli, std::int32_t backEnd)
{
    ListOptions options;
    options.listMode = cli.listMode;
    SetModeFlags(options);
    options.showPid = cli.showPid;
    options.versionInfo = cli.versionInfo;
    options.showParentPid = cli.showParentPid;
    options.showCommand = cli.showCommand;
    options.activity = cli.activity;
    options.hideSystem = cli.hideSystem;
    options.hideUser = cli.hideUser;
    options.hideWindows = cli.hideWindows;
    options.hideOwn = cli.hideOwn;
    // The original rows make the original listing, which checked no file.
    options.checkFiles = cli.baseTables ? CheckFiles::None : cli.verify ? CheckFiles::All : CheckFiles::Recognised;
    options.enumMethod = backEnd;
    return options;
}

// The back end --backend names, or the source's own choice. A name of another
// system's back end is refused with a line that says whose it is.
std::optional<std::int32_t> ChooseBackEnd(const CliOptions& cli, SnapshotSource& source, std::string& error)
{
    const std::vector<BackEnd> backEnds = source.BackEnds();
    if (cli.backEnd.empty()) {
        return source.DefaultBackEnd();
    }
    std::string names;
    for (const BackEnd& backEnd : backEnds) {
        if (backEnd.name == cli.backEnd) {
            return backEnd.id;
        }
        names += (names.empty() ? "" : " or ") + backEnd.name;
    }
    if (cli.backEnd == "psapi" || cli.backEnd == "toolhelp") {
        error = "kestrove-cli: --backend " + cli.backEnd + ": psapi and toolhelp are Windows back ends; this system lists with " + names;
    } else if (cli.backEnd == "procfs") {
        error = "kestrove-cli: --backend procfs: procfs is the Linux back end; this system lists with " + names;
    } else {
        error = "kestrove-cli: bad value '" + cli.backEnd + "' for option '--backend': the back ends are " + names;
    }
    return std::nullopt;
}

// What the machine-readable forms tell about the run: the signature files whose rows
// are in force (the user's own file when there is one), and this machine's name.
MachineContext MakeMachineContext(const CliOptions& cli)
{
    MachineContext context;
    context.host = HostName();
    context.programVersion = KESTROVE_VERSION;
    context.baseTables = cli.baseTables;
    for (const std::string& file : cli.signatureFiles) {
        context.signatureFiles.push_back(ArgumentText(file));
    }
    if (!cli.baseTables) {
        const std::filesystem::path user = UserSignatureFile();
        std::error_code error;
        if (!user.empty() && std::filesystem::is_regular_file(user, error)) {
            context.signatureFiles.push_back(user.wstring());
        }
    }
    return context;
}

// Colours where standard output is a terminal that can show them, unless NO_COLOR
// says otherwise (set and not empty, as no-color.org has it); asked for on a terminal
// that cannot show them (TERM=dumb), plain text. A file named with --output gets none
// unless asked.
OutputFormat ChooseFormat(const CliOptions& cli)
{
    const char* noColor = std::getenv("NO_COLOR");
    const char* term = std::getenv("TERM");
    const bool dumb = term != nullptr && std::string_view(term) == "dumb";
    const bool terminal = cli.output.empty() && IsTerminal(StandardStream::Output);
    const bool wantsColours =
        (noColor == nullptr || *noColor == '\0') && (cli.formatGiven ? cli.format == OutputFormat::Ansi : terminal);
    if (!cli.formatGiven || cli.format == OutputFormat::Ansi) {
        if (!wantsColours || (terminal && (dumb || !EnableColours()))) {
            return OutputFormat::Plain;
        }
        return OutputFormat::Ansi;
    }
    return cli.format;
}

// The report to standard output: text as the stream shows text, bytes as they are.
// After a write failed nothing more is written; Failure tells why.
class CStandardOutput : public IReportOutput {
public:
    bool Text(std::wstring_view text) override
    {
        return m_failure.empty() && WriteText(StandardStream::Output, text, &m_failure);
    }
    bool Bytes(std::string_view bytes) override
    {
        return m_failure.empty() && WriteBytes(StandardStream::Output, bytes, &m_failure);
    }
    const std::string& Failure() const { return m_failure; }

private:
    std::string m_failure;
};

// The report gathered as the bytes of a file, for --output to write whole.
class CFileBytes : public IReportOutput {
public:
    bool Text(std::wstring_view text) override
    {
        m_bytes += TextAsFileBytes(text);
        return true;
    }
    bool Bytes(std::string_view bytes) override
    {
        m_bytes += bytes;
        return true;
    }
    std::string& Gathered() { return m_bytes; }

private:
    std::string m_bytes;
};

// A message about the arguments or a file, with its line end.
void WriteMessage(StandardStream stream, const std::string& message)
{
    WriteText(stream, ArgumentText(message + "\n"));
}

// Standard output that took nothing ends the run with status 1, and says why.
int CannotWriteStandardOutput(const std::string& reason)
{
    WriteMessage(StandardStream::Error, "kestrove-cli: cannot write to standard output: " + reason);
    return 1;
}

// The signature tables in force: the original rows only, or the built-in ones with
// the files given and the user's own. Warnings go to standard error; none when the
// tables cannot be built, with the message on standard error.
std::optional<CSignatureTables> MakeTables(const CliOptions& cli, bool givenOnly)
{
    SignatureSources sources;
    sources.givenOnly = givenOnly;
    for (const std::string& file : cli.signatureFiles) {
        sources.files.push_back(PathOfArgument(file));
    }
    std::wstring message;
    std::vector<std::wstring> warnings;
    std::optional<CSignatureTables> tables = BuildSignatureTables(sources, message, &warnings);
    if (!tables) {
        WriteText(StandardStream::Error, L"kestrove-cli: " + message + L"\n");
        return std::nullopt;
    }
    for (const std::wstring& warning : warnings) {
        WriteText(StandardStream::Error, L"kestrove-cli: " + warning + L"\n");
    }
    return tables;
}

// The status of a comparison that went wrong, as diff has it.
constexpr int kCompareTrouble = 2;

// --compare: the two listings read, or the first and one made now with its options,
// compared and written in the format chosen. 0 when nothing security-relevant
// changed, 1 when something did, 2 on trouble.
int Compare(const CliOptions& cli)
{
    const bool now = cli.compareAfter.empty();
    CompareInput inputs[2];
    const std::string* files[2] = {&cli.compareBefore, &cli.compareAfter};
    for (int side = 0; side < (now ? 1 : 2); ++side) {
        std::string error;
        if (!ReadCompareInput(PathOfArgument(*files[side]), ArgumentText(*files[side]), inputs[side], error)) {
            WriteMessage(StandardStream::Error, "kestrove-cli: " + *files[side] + ": " + error);
            return kCompareTrouble;
        }
    }
    // A listing made now recognises with the rows its model did.
    const bool givenOnly = cli.baseTables || (now && inputs[0].listing && inputs[0].listing->baseTables);
    const std::optional<CSignatureTables> tables = MakeTables(cli, givenOnly);
    if (!tables) {
        return kCompareTrouble;
    }
    ListingFacts facts[2];
    for (int side = 0; side < (now ? 1 : 2); ++side) {
        facts[side] = inputs[side].listing ? std::move(*inputs[side].listing)
                                           : FactsOfTextReport(std::move(*inputs[side].report), *tables,
                                                               inputs[side].origin);
    }

    if (now) {
        const std::unique_ptr<SnapshotSource> live = MakeNativeSource();
        std::optional<CReplaySource> replay;
        if (cli.emulation) {
            replay.emplace(*live, std::filesystem::current_path());
        }
        SnapshotSource& source = replay ? static_cast<SnapshotSource&>(*replay) : *live;
        std::string error;
        const std::optional<std::int32_t> backEnd = ChooseBackEnd(cli, source, error);
        if (!backEnd) {
            WriteMessage(StandardStream::Error, error);
            return kCompareTrouble;
        }
        ListOptions options = facts[0].options;
        options.enumMethod = *backEnd;
        options.checkFiles = givenOnly ? CheckFiles::None : cli.verify ? CheckFiles::All : CheckFiles::Recognised;
        ActivityTable activity;
        std::ostringstream messages;
        const Listing listing = MakeListing(options, source.UserName(), source, *tables, activity, messages);
        if (!messages.str().empty()) {
            WriteText(StandardStream::Error, sys::CodePageToWide(messages.str()));
        }
        ListingOrigin origin;
        origin.kind = "live";
        origin.time = Rfc3339Utc(listing.snapshot.time);
        origin.host = HostName();
        facts[1] = FactsOfListing(listing, givenOnly, std::move(origin));
    }

    const Comparison comparison = CompareListings(facts[0], facts[1]);
    const OutputFormat format = ChooseFormat(cli);
    const std::filesystem::path output = cli.output.empty() ? std::filesystem::path() : PathOfArgument(cli.output);
    CStandardOutput standardOutput;
    CFileBytes fileBytes;
    IReportOutput& out = output.empty() ? static_cast<IReportOutput&>(standardOutput) : fileBytes;
    if (format == OutputFormat::Json) {
        const std::string document = WriteComparisonJson(comparison, KESTROVE_VERSION);
        if (document.empty()) {
            WriteMessage(StandardStream::Error, "kestrove-cli: the comparison could not be written as JSON");
            return kCompareTrouble;
        }
        out.Bytes(document + "\n");
    } else {
        CReportPrinter printer(format, out);
        WriteComparison(comparison, printer);
        printer.Finish();
    }
    if (!standardOutput.Failure().empty()) {
        CannotWriteStandardOutput(standardOutput.Failure());
        return kCompareTrouble;
    }
    std::string error;
    if (!output.empty() && !WriteOutputFile(output, fileBytes.Gathered(), error)) {
        WriteMessage(StandardStream::Error, "kestrove-cli: " + error);
        return kCompareTrouble;
    }
    return comparison.Changed() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");

    CliOptions cli;
    std::string error;
    if (!ParseCliOptions(ProgramArguments(argc, argv), cli, error)) {
        WriteMessage(StandardStream::Error, error);
        return 2;
    }
    if (cli.help || cli.version) {
        const std::wstring text =
            cli.help ? sys::CodePageToWide(CliUsage()) : std::wstring(L"Kestrove Version " KESTROVE_VERSION L"\n");
        return WriteText(StandardStream::Output, text, &error) ? 0 : CannotWriteStandardOutput(error);
    }

    if (cli.compare) {
        return Compare(cli);
    }

    const std::optional<CSignatureTables> tables = MakeTables(cli, cli.baseTables);
    if (!tables) {
        return 2;
    }

    const std::unique_ptr<SnapshotSource> live = MakeNativeSource();
    std::optional<CReplaySource> replay;
    if (cli.emulation) {
        replay.emplace(*live, std::filesystem::current_path());
    }
    SnapshotSource& source = replay ? static_cast<SnapshotSource&>(*replay) : *live;
    const std::optional<std::int32_t> backEnd = ChooseBackEnd(cli, source, error);
    if (!backEnd) {
        WriteMessage(StandardStream::Error, error);
        return 2;
    }

    const ListOptions options = ToListOptions(cli, *backEnd);
    const OutputFormat format = ChooseFormat(cli);
    const bool machine = IsMachineFormat(format);
    const std::filesystem::path output = cli.output.empty() ? std::filesystem::path() : PathOfArgument(cli.output);
    const std::wstring userName = source.UserName();
    const MachineContext context = MakeMachineContext(cli);
    ActivityTable activity;

    for (int run = 0; run < cli.repeat; ++run) {
        if (run > 0) {
            std::this_thread::sleep_for(std::chrono::duration<double>(cli.interval));
        }
        std::ostringstream messages;
        const Listing listing = MakeListing(options, userName, source, *tables, activity, messages);
        if (!messages.str().empty()) {
            WriteText(StandardStream::Error, sys::CodePageToWide(messages.str()));
        }
        for (const std::wstring& warning : listing.snapshot.inputWarnings) {
            WriteText(StandardStream::Error, L"kestrove-cli: " + warning + L"\n");
        }
        CStandardOutput standardOutput;
        CFileBytes fileBytes;
        IReportOutput& out = output.empty() ? static_cast<IReportOutput&>(standardOutput) : fileBytes;
        if (machine) {
            const std::string document = PrintListing(listing, context, format);
            if (document.empty()) {
                WriteMessage(StandardStream::Error, std::string("kestrove-cli: the listing could not be written as ") +
                                                        (format == OutputFormat::Json ? "JSON" : "metrics"));
                return 1;
            }
            out.Bytes(document);
        } else {
            CReportPrinter printer(format, out);
            WriteReport(listing, printer);
            printer.Finish();
        }
        if (!standardOutput.Failure().empty()) {
            return CannotWriteStandardOutput(standardOutput.Failure());
        }
        if (!output.empty() && !WriteOutputFile(output, fileBytes.Gathered(), error)) {
            WriteMessage(StandardStream::Error, "kestrove-cli: " + error);
            return 1;
        }
        WriteText(StandardStream::Error, L"Number of processes: " + listing.countText + L"\n");
    }
    return 0;
}
