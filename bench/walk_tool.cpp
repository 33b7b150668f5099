// SPDX-License-Identifier: GPL-2.0-or-later
// Walks the live processes through the engine and prints one line per process, for
// timing the walk against ps and cat in bench/compare_live_walk.sh.
//   walk_tool [--psapi | --toolhelp] [--options BITS] [--quiet]
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/Kestrove.h"
#include "platform/System.h"
#include "platform/linux/LinuxSystem.h"
#include "text/CodePage.h"

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    // Toolhelp is the back end unless --psapi is given; when both flags appear, the last one on
    // the line wins.
    std::int32_t backEnd = EnumMethod::Toolhelp;
    std::uint32_t options = 0;
    bool quiet = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--psapi") == 0) {
            backEnd = EnumMethod::Psapi;
        } else if (std::strcmp(argv[i], "--toolhelp") == 0) {
            backEnd = EnumMethod::Toolhelp;
        } else if (std::strcmp(argv[i], "--options") == 0 && i + 1 < argc) {
            // Base 0 lets the bits be given in decimal, hex (0x18) or octal; text that is no
            // number gives 0, which asks for nothing extra.
            options = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 0));
        } else if (std::strcmp(argv[i], "--quiet") == 0) {
            quiet = true;
        } else {
            std::fprintf(stderr, "usage: %s [--psapi | --toolhelp] [--options BITS] [--quiet]\n", argv[0]);
            return 2;
        }
    }
    sys::CScopedSystem scope(sys::NativeSystem());
    CKestrove engine;
    // ChooseBackEnd reports the back end it took; any other than the one asked for ends the run
    // with status 1 before anything is walked.
    if (engine.ChooseBackEnd(backEnd) != backEnd) {
        std::fprintf(stderr, "back end %d is not available\n", backEnd);
        return 1;
    }
    engine.SetOption(options, 1);
    CKestrove::CProcessEntry record;
    std::size_t count = 0;
    std::string line;
    // The walk stops at the first call that returns false, so an empty walk prints nothing and,
    // with --quiet, counts 0.
    for (bool more = engine.FirstProcess(record); more; more = engine.NextProcess(record)) {
        ++count;
        if (!quiet) {
            // Each process prints as id, parent id, account and file name, then its command line
            // when it has one, then one indented line per module.
            line = std::to_string(record.processId) + ' ' + std::to_string(record.parentProcessId) + ' ' +
                   sys::WideToCodePage(CKestrove::TextOf(record.accountName)) + ' ' +
                   sys::WideToCodePage(CKestrove::TextOf(record.fileName));
            if (record.commandLine) {
                line += ' ';
                line += sys::WideToCodePage(record.commandLine.get());
            }
            for (const CKestrove::CModuleEntry& module : record.modules) {
                line += "\n  ";
                line += sys::WideToCodePage(CKestrove::TextOf(module.fileName));
            }
            line += '\n';
            std::fwrite(line.data(), 1, line.size(), stdout);
        }
        // The one record serves every process, so its modules are emptied before the next
        // NextProcess call.
        record.modules.clear();
    }
    if (quiet) {
        std::printf("%zu processes\n", count);
    }
    return 0;
}
