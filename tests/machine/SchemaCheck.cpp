// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/machine/SchemaCheck.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Runs the checker on the documents, one per line; returns its exit status (-1 when
// it could not be run) and its messages.
int RunChecker(const std::vector<std::string>& documents, std::string& output)
{
    // mkstemp replaces the six X's in name with a unique suffix and opens the file. The descriptor
    // is closed at once because the documents are written through an ofstream opened on the same
    // name.
    char name[] = "/tmp/kestrove-listings-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) {
        output = "no temporary file";
        return -1;
    }
    close(fd);
    const fs::path file = name;
    {
        std::ofstream out(file, std::ios::binary);
        for (const std::string& document : documents) {
            // Documents are written one per line, so a document holding its own line break would
            // be split in two. The checker's line numbers would then no longer match document
            // indexes, so such a document is refused before the checker runs.
            if (document.find('\n') != std::string::npos) {
                fs::remove(file);
                output = "a document holds a line break";
                return -1;
            }
            out << document << '\n';
        }
    }
    // Each path is wrapped in single quotes for the shell, and 2>&1 folds the checker's error
    // stream into output.
    const std::string command = std::string("python3 '") + KESTROVE_SCHEMA_CHECK + "' '" + KESTROVE_LISTING_SCHEMA +
                                "' '" + file.string() + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        fs::remove(file);
        output = "cannot run " + command;
        return -1;
    }
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;) {
        output.append(buffer, n);
    }
    const int status = pclose(pipe);
    fs::remove(file);
    // A status that is not a normal exit, such as a kill by a signal, is reported as -1, the same
    // as a checker that could not start.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

::testing::AssertionResult MatchesListingSchema(const std::vector<std::string>& documents)
{
    std::string output;
    const int status = RunChecker(documents, output);
    if (status == 0) {
        return ::testing::AssertionSuccess();
    }
    // The checker's messages are cut to 6000 characters so a long run of errors stays readable in
    // the failure.
    return ::testing::AssertionFailure() << "schema check of " << documents.size() << " document(s) failed (status "
                                         << status << "):\n"
                                         << output.substr(0, 6000);
}

std::set<std::size_t> RefusedBySchema(const std::vector<std::string>& documents, std::string& output)
{
    std::set<std::size_t> refused;
    // Only exit status 1 is read as documents refused. A status of 0, -1 or anything else returns
    // an empty set, and the caller can read output to see why.
    if (RunChecker(documents, output) != 1) {
        return refused;
    }
    // Each message begins "FILE:LINE: ".
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second != std::string::npos) {
            // For a message such as "f.jsonl:3: ...", strtol parses 3 from just after the first
            // colon, which gives index 2. A number that does not parse gives 0 and is skipped.
            const long number = std::strtol(line.c_str() + first + 1, nullptr, 10);
            if (number >= 1) {
                refused.insert(static_cast<std::size_t>(number - 1));
            }
        }
    }
    return refused;
}
