// SPDX-License-Identifier: GPL-2.0-or-later
// kestrove-cli: the report on standard output, for a terminal, a script or a post.
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/cli/CliOptions.h"
#include "app/cli/HostName.h"
#include "app/cli/ListingPrinter.h"
#include "app/cli/OutputFile.h"
#include "app/cli/ReportPrinter.h"
#include "engine/Kestrove.h"
#include "platform/System.h"
#include "platform/linux/LinuxSystem.h"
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
        context.signatureFiles.push_back(sys::CodePageToWide(file));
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

OutputFormat ChooseFormat(const CliOptions& cli)
{
    // Colours are for a terminal; a file named with --output gets none unless asked.
    const bool colours = cli.output.empty() && isatty(STDOUT_FILENO) && std::getenv("NO_COLOR") == nullptr;
    if (!cli.formatGiven) {
        return colours ? OutputFormat::Ansi : OutputFormat::Plain;
    }
    if (cli.format == OutputFormat::Ansi && std::getenv("NO_COLOR") != nullptr) {
        return OutputFormat::Plain;
    }
    return cli.format;
}

}  // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    sys::Install(&sys::NativeSystem());

    CliOptions cli;
    std::string error;
    if (!ParseCliOptions(std::vector<std::string>(argv + 1, argv + argc), cli, error)) {
        std::cerr << error << '\n';
        return 2;
    }
    if (cli.help) {
        std::fputs(CliUsage(), stdout);
        return 0;
    }
    if (cli.version) {
        std::puts("Kestrove Version " KESTROVE_VERSION);
        return 0;
    }

    SignatureSources sources;
    sources.givenOnly = cli.baseTables;
    sources.files.assign(cli.signatureFiles.begin(), cli.signatureFiles.end());
    std::wstring message;
    const std::optional<CSignatureTables> tables = BuildSignatureTables(sources, message);
    if (!tables) {
        std::cerr << "kestrove-cli: " << sys::WideToCodePage(message) << '\n';
        return 2;
    }
    const CScopedSignatureTables inForce(*tables);

    // As in the window: the word anywhere on the full command line, program path
    // included, switches emulation mode on for the whole run.
    const std::wstring commandLine = sys::GetCommandLineW();
    SetEmulationMode(cli.emulation || commandLine.find(L"emulation") != std::wstring::npos);

    const ListOptions options = ToListOptions(cli);
    const OutputFormat format = ChooseFormat(cli);
    const std::wstring userName = UserName();
    const MachineContext context = MakeMachineContext(cli);
    ActivityTable activity;
    CMemoryReportView view;
    ListingResult result;

    for (int run = 0; run < cli.repeat; ++run) {
        if (run > 0) {
            std::this_thread::sleep_for(std::chrono::duration<double>(cli.interval));
        }
        const bool machine = IsMachineFormat(format);
        const std::wstring count = ListProcesses(options, userName, activity, EmulationMode(), view, std::cerr,
                                                 machine ? &result : nullptr);
        const std::string report = machine ? PrintListing(result, context, format) : PrintReport(view, format);
        if (machine && report.empty()) {
            std::cerr << "kestrove-cli: the listing could not be written as " << (format == OutputFormat::Json ? "JSON" : "metrics") << '\n';
            return 1;
        }
        if (!cli.output.empty()) {
            std::string error;
            if (!ReplaceFileAtomically(cli.output, report, error)) {
                std::cerr << "kestrove-cli: " << error << '\n';
                return 1;
            }
        } else {
            std::fwrite(report.data(), 1, report.size(), stdout);
            std::fflush(stdout);
        }
        std::cerr << "Number of processes: " << sys::WideToCodePage(count) << std::endl;
    }
    return std::ferror(stdout) ? 1 : 0;
}
