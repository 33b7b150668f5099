// SPDX-License-Identifier: GPL-2.0-or-later
// Walks the live processes through the Linux snapshot source and prints one line per
// process (and one per module), for timing the source against the floor walk in
// bench/compare_live_walk.sh. The option bits: 2 owner, 4 command
// line, 8 modules, 16 version texts.
//   source_walk_tool [--options BITS] [--quiet]
#include <langinfo.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "sources/linux/LinuxSource.h"
#include "text/LocaleCodePage.h"
#include "text/Utf8.h"

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    std::uint32_t options = 0;
    bool quiet = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--options") == 0 && i + 1 < argc) {
            options = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 0));
        } else if (std::strcmp(argv[i], "--quiet") == 0) {
            quiet = true;
        } else {
            std::fprintf(stderr, "usage: %s [--options BITS] [--quiet]\n", argv[0]);
            return 2;
        }
    }
    CollectRequest request;
    request.owner = (options & 2) != 0;
    request.commandLine = (options & 4) != 0;
    request.modules = (options & 8) != 0;
    request.versionTexts = (options & 16) != 0;
    sys::CLinuxSource source;
    Snapshot snapshot;
    std::ostringstream messages;
    source.Collect(request, snapshot, messages);
    if (!messages.str().empty()) {
        std::fputs(messages.str().c_str(), stderr);
    }
    if (!snapshot.processes) {
        return 1;
    }
    if (quiet) {
        std::printf("%zu processes\n", snapshot.processes->size());
        return 0;
    }
    // The locale's character set, looked up once: nearly always UTF-8.
    sys::CLocaleCodePage codePage;
    const std::string_view charset = ::nl_langinfo(CODESET);
    const bool utf8 = charset == "UTF-8" || charset == "utf8";
    const auto encode = [&](std::wstring_view text) { return utf8 ? sys::WideToUtf8(text) : codePage.Encode(text); };
    std::string line;
    for (const ProcessFacts& process : *snapshot.processes) {
        line = std::to_string(process.id);
        line += ' ';
        line += std::to_string(process.parentId);
        line += ' ';
        line += encode(process.owner);
        line += ' ';
        line += encode(process.name);
        if (process.commandLine) {
            line += ' ';
            line += encode(*process.commandLine);
        }
        if (request.versionTexts) {
            line += " (";
            line += encode(process.company);
            line += " / ";
            line += encode(process.description);
            line += ')';
        }
        for (const ModuleFacts& module : process.modules) {
            line += "\n  ";
            line += encode(module.path);
        }
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    return 0;
}
