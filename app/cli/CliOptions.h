// SPDX-License-Identifier: GPL-2.0-or-later
// The command line of kestrove-cli.
#pragma once

#include <string>
#include <vector>

enum class OutputFormat { Ansi, Plain, BBCode, Html, TikiWiki, Json, Prometheus };

// JSON and Prometheus are written from the listing's data, not from the report's lines.
inline bool IsMachineFormat(OutputFormat format)
{
    return format == OutputFormat::Json || format == OutputFormat::Prometheus;
}

// The longest pause --interval takes: a day.
constexpr double kMaxIntervalSeconds = 86400;

struct CliOptions {
    int listMode = 0;    // Simple
    std::string backEnd;  // --backend: a back end's name; empty: the source's default
    bool showPid = false;
    bool showParentPid = false;
    bool versionInfo = true;
    bool showCommand = false;
    bool activity = false;
    bool hideSystem = false;
    bool hideUser = false;
    bool hideWindows = false;
    bool hideOwn = false;
    bool formatGiven = false;
    OutputFormat format = OutputFormat::Plain;
    std::string output;  // --output: the file each listing replaces; empty: standard output
    bool emulation = false;
    int repeat = 1;
    double interval = 2.0;
    bool help = false;
    bool version = false;
    std::vector<std::string> signatureFiles;  // --signatures, in order
    bool baseTables = false;                  // the given rows only
    bool verify = false;                      // check every process's executable, not only the recognised ones
    // --compare BEFORE [AFTER]: the files as given; no AFTER compares with a listing
    // made now.
    bool compare = false;
    std::string compareBefore;
    std::string compareAfter;
};

// Parses the arguments (without the program name). On a bad argument returns false
// and puts the one-line message for standard error into error.
bool ParseCliOptions(const std::vector<std::string>& args, CliOptions& options, std::string& error);

// The usage text for --help.
const char* CliUsage();
