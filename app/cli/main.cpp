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
#include "app/cli/HostName.h"
#include "app/cli/ListingPrinter.h"
#include "app/cli/OutputFile.h"
#include "app/cli/ReportPrinter.h"
#include "app/cli/StandardStreams.h"
#include "app/cli/SystemPaths.h"
#include "engine/Kestrove.h"
#include "platform/System.h"
#ifdef _WIN32
#include "platform/win32/Win32System.h"
#else
#include "platform/linux/LinuxSystem.h"
#endif
#include "recognition/EmulationInput.h"
#include "recognition/SignatureSources.h"
#include "report/ActivityTable.h"
#include "report/ListingResult.h"
#include "report/MachineContext.h"
#include "report/MemoryReportView.h"
#include "report/ReportBuilder.h"

namespace {

std::wstring UserName()
{
    wchar_t buffer[CKestrove::kTextCapacity] = {};
    DWORD size = CKestrove::kTextCapacity;
    if (!sys::GetUserNameW(buffer, &size)) {
        return {};
    }
    return CKestrove::TextOf(buffer).data();
}

ListOptions ToListOptions(const CliOptions& cli)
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
    if (cli.enumMethod >= 0) {
        options.enumMethod = cli.enumMethod;
    } else {
        CKestrove engine;
        options.enumMethod = engine.CurrentBackEnd();
    }
    return options;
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

}  // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    sys::Install(&sys::NativeSystem());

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

    SignatureSources sources;
    sources.givenOnly = cli.baseTables;
    for (const std::string& file : cli.signatureFiles) {
        sources.files.push_back(PathOfArgument(file));
    }
    std::wstring message;
    std::vector<std::wstring> warnings;
    const std::optional<CSignatureTables> tables = BuildSignatureTables(sources, message, &warnings);
    if (!tables) {
        WriteText(StandardStream::Error, L"kestrove-cli: " + message + L"\n");
        return 2;
    }
    for (const std::wstring& warning : warnings) {
        WriteText(StandardStream::Error, L"kestrove-cli: " + warning + L"\n");
    }
    const CScopedSignatureTables inForce(*tables);

    // As in the window: the word anywhere on the full command line, program path
    // included, switches emulation mode on for the whole run.
    const std::wstring commandLine = sys::GetCommandLineW();
    SetEmulationMode(cli.emulation || commandLine.find(L"emulation") != std::wstring::npos);

    const ListOptions options = ToListOptions(cli);
    const OutputFormat format = ChooseFormat(cli);
    const bool machine = IsMachineFormat(format);
    const std::filesystem::path output = cli.output.empty() ? std::filesystem::path() : PathOfArgument(cli.output);
    const std::wstring userName = UserName();
    const MachineContext context = MakeMachineContext(cli);
    ActivityTable activity;
    CMemoryReportView view;
    ListingResult result;

    for (int run = 0; run < cli.repeat; ++run) {
        if (run > 0) {
            std::this_thread::sleep_for(std::chrono::duration<double>(cli.interval));
        }
        std::ostringstream messages;
        const std::wstring count =
            ListProcesses(options, userName, activity, EmulationMode(), view, messages, machine ? &result : nullptr);
        if (!messages.str().empty()) {
            WriteText(StandardStream::Error, sys::CodePageToWide(messages.str()));
        }
        PrintedReport report;
        if (machine) {
            report.bytes = PrintListing(result, context, format);
            if (report.bytes.empty()) {
                WriteMessage(StandardStream::Error, std::string("kestrove-cli: the listing could not be written as ") +
                                                        (format == OutputFormat::Json ? "JSON" : "metrics"));
                return 1;
            }
        } else {
            report = PrintReport(view, format);
        }
        if (!output.empty()) {
            const std::string bytes = report.isText ? TextAsFileBytes(report.text) : report.bytes;
            if (!WriteOutputFile(output, bytes, error)) {
                WriteMessage(StandardStream::Error, "kestrove-cli: " + error);
                return 1;
            }
        } else if (!(report.isText ? WriteText(StandardStream::Output, report.text, &error)
                                   : WriteBytes(StandardStream::Output, report.bytes, &error))) {
            return CannotWriteStandardOutput(error);
        }
        WriteText(StandardStream::Error, L"Number of processes: " + count + L"\n");
    }
    return 0;
}
