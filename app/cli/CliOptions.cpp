// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/cli/CliOptions.h"

#include <charconv>
#include <optional>
#include <string_view>

namespace {

// A word the command line accepts, with the number it stands for; Pick searches a table of these
// and hands the number back.
struct Choice {
    const char* word;
    int value;
};

// The numbers go into CliOptions::listMode as they stand; "simple" gives 0, which is also that
// field's default.
constexpr Choice kModes[] = {
    {"simple", 0}, {"processes", 1}, {"services", 2}, {"modules", 3}, {"services-only", 4},
};
// Each OutputFormat is cast to int so that one Pick serves both tables; ParseFormat casts the
// number back.
constexpr Choice kFormats[] = {
    {"ansi", static_cast<int>(OutputFormat::Ansi)},         {"plain", static_cast<int>(OutputFormat::Plain)},
    {"bbcode", static_cast<int>(OutputFormat::BBCode)},     {"html", static_cast<int>(OutputFormat::Html)},
    {"tikiwiki", static_cast<int>(OutputFormat::TikiWiki)}, {"json", static_cast<int>(OutputFormat::Json)},
    {"prometheus", static_cast<int>(OutputFormat::Prometheus)},
};

// Searches the table in order and compares whole words with exact case, so "HTML" or "service"
// matches nothing. On no match it returns false and leaves value untouched.
template <std::size_t N>
bool Pick(const Choice (&choices)[N], std::string_view word, int& value)
{
    for (const Choice& c : choices) {
        if (word == c.word) {
            value = c.value;
            return true;
        }
    }
    return false;
}

// The numbers of --repeat and --interval: plain decimal digits, the same for both and
// whatever the locale; no sign, blank, exponent or hex form. A fraction only where
// allowed.
bool IsPlainDecimal(std::string_view text, bool fraction)
{
    // digit makes "" and "." fail, since at least one digit is needed; point allows at most one
    // decimal point.
    bool digit = false;
    bool point = false;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c == '.' && fraction && !point) {
            point = true;
        } else {
            return false;
        }
    }
    // "5." and ".5" pass here because each has a digit; from_chars then decides whether the whole
    // text is a number.
    return digit;
}

// The character check runs first because from_chars alone would take a leading "-". from_chars
// must then use all of the text and give at least 1.
bool ParseCount(std::string_view text, int& value)
{
    if (!IsPlainDecimal(text, false)) {
        return false;
    }
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // "0" parses but fails value >= 1. A number too large for int gives result_out_of_range and
    // fails the ec test before value is looked at.
    return ec == std::errc() && ptr == end && value >= 1;
}

// Same pattern as ParseCount, for a double. chars_format::fixed refuses an exponent, and the range
// is 0 to kMaxIntervalSeconds inclusive, so "0" (no pause) is allowed.
bool ParseSeconds(std::string_view text, double& value)
{
    if (!IsPlainDecimal(text, true)) {
        return false;
    }
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
    // "0.5" gives 0.5 and passes. "86401" parses whole but fails the upper bound.
    return ec == std::errc() && ptr == end && value >= 0 && value <= kMaxIntervalSeconds;
}

// A switch that takes no value. member points at the bool in CliOptions that it sets, and value is
// what it sets it to: false for --no-version-info, which clears versionInfo.
struct Flag {
    const char* name;
    bool CliOptions::*member;
    bool value;
};

// Matched against the whole argument, so "--pid=1" is no flag here. It splits into "--pid" and
// "1", is found in no value table, and is reported as an unknown option. A flag given twice sets
// the same value again.
constexpr Flag kFlags[] = {
    {"--pid", &CliOptions::showPid, true},
    {"--parent-pid", &CliOptions::showParentPid, true},
    {"--no-version-info", &CliOptions::versionInfo, false},
    {"--command", &CliOptions::showCommand, true},
    {"--activity", &CliOptions::activity, true},
    {"--hide-system", &CliOptions::hideSystem, true},
    {"--hide-user", &CliOptions::hideUser, true},
    {"--hide-windows", &CliOptions::hideWindows, true},
    {"--hide-own", &CliOptions::hideOwn, true},
    {"--emulation", &CliOptions::emulation, true},
    {"--help", &CliOptions::help, true},
    {"--version", &CliOptions::version, true},
    {"--base-tables", &CliOptions::baseTables, true},
    {"--verify", &CliOptions::verify, true},
};

// An option that takes a value; parse reads the value into the options and tells
// whether it was a good one.
struct ValueOption {
    const char* name;
    // The parser may write its field before it reports the value bad; the caller then returns
    // false, so nothing reads the options.
    bool (*parse)(const std::string& value, CliOptions& options);
};

// formatGiven records an explicit choice, because Plain is also the default. An unknown word
// leaves format and formatGiven as they were.
bool ParseFormat(const std::string& value, CliOptions& options)
{
    int choice = 0;
    if (!Pick(kFormats, value, choice)) {
        return false;
    }
    options.format = static_cast<OutputFormat>(choice);
    options.formatGiven = true;
    return true;
}

// Each --signatures appends, so repeated ones pile up in the order given. An empty name is
// refused.
bool ParseSignatureFile(const std::string& value, CliOptions& options)
{
    if (value.empty()) {
        return false;
    }
    options.signatureFiles.push_back(value);
    return true;
}

// A later --output replaces an earlier one. An empty name is refused, so an empty output keeps
// meaning standard output.
bool ParseOutputFile(const std::string& value, CliOptions& options)
{
    if (value.empty()) {
        return false;
    }
    options.output = value;
    return true;
}

// Each row's parser writes one field, so the last of a repeated option wins, except --signatures,
// which appends. For --mode, Pick writes listMode only when the word matches.
constexpr ValueOption kValueOptions[] = {
    {"--mode", [](const std::string& value, CliOptions& options) { return Pick(kModes, value, options.listMode); }},
    {"--backend",
     [](const std::string& value, CliOptions& options) {
         // Any system's back end is a good word; whether this system has it is the
         // source's to say (see main).
         options.backEnd = value;
         // backEnd is stored before the test, so a refused word is left in options;
         // ParseCliOptions then returns false. All three words pass on every system.
         return value == "psapi" || value == "toolhelp" || value == "procfs";
     }},
    {"--format", ParseFormat},
    {"--repeat", [](const std::string& value, CliOptions& options) { return ParseCount(value, options.repeat); }},
    {"--interval",
     [](const std::string& value, CliOptions& options) { return ParseSeconds(value, options.interval); }},
    {"--signatures", ParseSignatureFile},
    {"--output", ParseOutputFile},
};

// Returns the first row whose name equals name exactly, or nullptr; it serves both the flag table
// and the value table.
template <class Option, std::size_t N>
const Option* Find(const Option (&options)[N], std::string_view name)
{
    for (const Option& option : options) {
        if (name == option.name) {
            return &option;
        }
    }
    return nullptr;
}

// "--name=value" split at its first "="; any other argument is a name alone.
struct NameAndValue {
    std::string name;
    std::optional<std::string> value;
};

NameAndValue SplitInlineValue(const std::string& arg)
{
    // Only arguments that begin with "--" are split. "--output=a=b" gives "--output" and "a=b";
    // "--output=" gives an empty value, which the empty checks refuse; "x=y" stays a name alone.
    if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string::npos) {
        return {arg.substr(0, eq), arg.substr(eq + 1)};
    }
    return {arg, std::nullopt};
}

// The word "emulation" on its own, as the window takes it, switches emulation on too.
// Only the whole word: a file name or an option's value that merely holds it (an
// --output file "noemulationplease.json") must not turn a live listing into a replay.
bool IsEmulationWord(const std::string& arg)
{
    // Exact and case-sensitive, so "Emulation" or "--emulation=1" is not this word.
    return arg == "emulation";
}

// The options that shape a listing: a comparison without AFTER lists with BEFORE's.
bool ShapesTheListing(std::string_view name)
{
    // --format, --output, --signatures, --backend, --base-tables, --verify, --emulation, --help
    // and --version are left out of this list, so they may come with --compare.
    for (const char* shaping : {"--mode", "--pid", "--parent-pid", "--no-version-info", "--command", "--activity",
                                "--hide-system", "--hide-user", "--hide-windows", "--hide-own", "--repeat",
                                "--interval"}) {
        if (name == shaping) {
            return true;
        }
    }
    return false;
}

// "--compare BEFORE [AFTER]": AFTER is the next argument unless it is an option (a
// file whose name begins with "-" is given as "./-name") or the word "emulation".
bool ParseCompare(const std::vector<std::string>& args, std::size_t& i, const NameAndValue& given,
                  CliOptions& options, std::string& error)
{
    // A second --compare is refused before its values are read.
    if (options.compare) {
        error = "kestrove-cli: --compare is given twice (see --help)";
        return false;
    }
    // An inline value ("--compare=a.json") is used as it stands. Otherwise the next argument is
    // taken whatever it begins with, so "--compare --pid" takes "--pid" as BEFORE.
    std::optional<std::string> before = given.value;
    if (!before) {
        if (i + 1 >= args.size()) {
            error = "kestrove-cli: option '--compare' needs a value (see --help)";
            return false;
        }
        // The pre-increment moves the caller's index past the value, so the loop in
        // ParseCliOptions does not read it again as an option.
        before = args[++i];
    }
    // Reached by "--compare=" or by an empty next argument.
    if (before->empty()) {
        error = "kestrove-cli: bad value '' for option '--compare' (see --help)";
        return false;
    }
    options.compare = true;
    options.compareBefore = *before;
    // AFTER is taken only when the next argument is non-empty, does not begin with "-" and is not
    // "emulation". "--compare a.json b.json --format json" takes b.json; "--compare a.json
    // --format json" leaves AFTER empty.
    if (i + 1 < args.size() && !args[i + 1].starts_with("-") && !IsEmulationWord(args[i + 1]) &&
        !args[i + 1].empty()) {
        options.compareAfter = args[++i];
    }
    return true;
}

}  // namespace

// One pass over the arguments. Each one is tried as a flag, then as --compare, then as a value
// option, then as the bare word "emulation"; the first failure stops with its message. The rules
// about combinations are checked after the loop, so the order of the arguments does not matter for
// them.
bool ParseCliOptions(const std::vector<std::string>& args, CliOptions& options, std::string& error)
{
    // Only the first such name is kept, so the message names one option. It is tested after the
    // loop because --compare may come after it.
    std::string shaping;  // the first option given that shapes the listing
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Flags are matched before any split, so an exact flag name always wins.
        if (const Flag* flag = Find(kFlags, arg)) {
            options.*flag->member = flag->value;
            if (shaping.empty() && ShapesTheListing(arg)) {
                shaping = arg;
            }
            continue;
        }

        // Options with a value: "--name value" or "--name=value".
        NameAndValue given = SplitInlineValue(arg);
        if (given.name == "--compare") {
            if (!ParseCompare(args, i, given, options, error)) {
                return false;
            }
            continue;
        }
        // The name is recorded before it is looked up or its value parsed. An unknown or bad one
        // stops parsing anyway, so only valid shaping options reach the check after the loop.
        if (shaping.empty() && ShapesTheListing(given.name)) {
            shaping = given.name;
        }
        const ValueOption* option = Find(kValueOptions, given.name);
        if (option == nullptr) {
            // "emulation" has no leading "--", so it was not split and name equals arg.
            if (IsEmulationWord(arg)) {
                options.emulation = true;
                continue;
            }
            error = "kestrove-cli: unknown option '" + arg + "' (see --help)";
            return false;
        }
        // A value at the end of the arguments, as in "--output" last, is missing. Otherwise the
        // next argument is taken whatever it is, so "--output --pid" writes to a file named
        // "--pid".
        if (!given.value) {
            if (i + 1 >= args.size()) {
                error = "kestrove-cli: option '" + given.name + "' needs a value (see --help)";
                return false;
            }
            given.value = args[++i];
        }
        // The message quotes the value as given, which after a split may be empty or contain "=".
        if (!option->parse(*given.value, options)) {
            error = "kestrove-cli: bad value '" + *given.value + "' for option '" + given.name + "' (see --help)";
            return false;
        }
    }
    // Checked after the loop, so the two options are refused in either order.
    if (options.baseTables && !options.signatureFiles.empty()) {
        error = "kestrove-cli: --base-tables lists with the original rows only and takes no --signatures (see --help)";
        return false;
    }
    // A comparison returns here, so the rule below about --repeat with prometheus never applies to
    // it.
    if (options.compare) {
        if (!shaping.empty()) {
            error = "kestrove-cli: --compare lists with BEFORE's options and takes no " + shaping + " (see --help)";
            return false;
        }
        // Plain is the default, so this fails only when --format prometheus was given.
        if (options.format == OutputFormat::Prometheus) {
            error = "kestrove-cli: --compare writes no metrics: its formats are ansi, plain, bbcode, html, tikiwiki "
                    "and json (see --help)";
            return false;
        }
        return true;
    }
    // Two expositions one after the other are no valid exposition; a file replaced at
    // each listing holds one at a time.
    if (options.format == OutputFormat::Prometheus && options.repeat > 1 && options.output.empty()) {
        error = "kestrove-cli: --format prometheus with --repeat needs --output, which each listing replaces "
                "(see --help)";
        return false;
    }
    return true;
}

// The --backend line of the text is chosen when the program is compiled, by _WIN32. The string
// literal lasts for the whole run.
const char* CliUsage()
{
    return "Usage: kestrove-cli [OPTION]...\n"
           "       kestrove-cli --compare BEFORE [AFTER] [OPTION]...\n"
           "List the running processes, services and drivers and recognise security software,\n"
           "or tell what changed between two listings.\n"
           "\n"
           "  --mode MODE          simple (default), processes, services (processes + services),\n"
           "                       modules (processes + modules), services-only\n"
#ifdef _WIN32
           "  --backend NAME       psapi or toolhelp (default: toolhelp where it works)\n"
#else
           "  --backend NAME       procfs: Linux lists its processes from /proc, its one back end\n"
#endif
           "  --pid                show process ids\n"
           "  --parent-pid         show parent process ids\n"
           "  --no-version-info    do not read company names and file descriptions\n"
           "  --command            show command lines instead of names, as long as the system\n"
           "                       gives them: on Linux the kernel's length (up to 128 KiB, as\n"
           "                       ps shows), on Windows 32,766 characters; a cut one ends in\n"
           "                       an ellipsis\n"
           "  --activity           show only processes active since the previous listing\n"
           "  --hide-system        leave out processes owned by SYSTEM (root)\n"
           "  --hide-user          leave out processes owned by the current user\n"
           "  --hide-windows       leave out modules under the system directory (modules mode)\n"
           "  --hide-own           leave out modules in the process's own directory (modules mode)\n"
           "  --format FORMAT      ansi (default on a terminal), plain, bbcode, html, tikiwiki;\n"
           "                       json (one document per listing, on one line: with --repeat,\n"
           "                       JSON Lines) or prometheus (metrics in the text exposition\n"
           "                       format, for node_exporter's textfile collector)\n"
           "  --output FILE        write each listing to FILE instead of standard output,\n"
           "                       replacing the file at once (a new temporary file beside it,\n"
           "                       with the file's mode, and owner for root, is renamed over it),\n"
           "                       so readers never see half a listing; the file a link\n"
           "                       names is replaced so; a device, FIFO or socket is written\n"
           "                       straight, a directory refused\n"
           "  --emulation          read processes.txt and services.txt from the current directory\n"
           "                       (the word \"emulation\" on its own does the same)\n"
           "  --repeat N           list N times (default 1), keeping the activity table;\n"
           "                       with --format prometheus only together with --output\n"
           "  --interval SECONDS   pause between listings (default 2, at most 86400 = a day;\n"
           "                       decimals such as 0.5 allowed)\n"
           "  --signatures FILE    add the rows of a signature file after the built-in ones\n"
           "                       (repeatable; at most 4 MiB; lines of table, fragment, label\n"
           "                       and an optional match kind, separated by tabs); the user's\n"
           "                       own file, $XDG_CONFIG_HOME/kestrove/signatures.tsv, follows\n"
           "                       them; a row already in force is skipped with a warning\n"
           "  --base-tables        recognise with the original rows only, as older builds do;\n"
           "                       excludes --signatures; checks no file, as the original listing\n"
           "  --verify             check every process's executable against its package or\n"
           "                       signature, not only the recognised ones'\n"
           "  --compare BEFORE [AFTER]\n"
           "                       tell what changed for security between two listings saved\n"
           "                       with --format json (any version this program writes) or as\n"
           "                       plain-text reports of the processes modes: the firewall, the\n"
           "                       products recognised and where, their files' authenticity,\n"
           "                       their services' states, and processes and modules that came\n"
           "                       or went (by path and command line). Without AFTER, compares\n"
           "                       with a listing made now with BEFORE's options. Takes\n"
           "                       --format (not prometheus) and --output. Exit status 0:\n"
           "                       nothing changed, 1: something did, 2: trouble\n"
           "  --help               show this help and exit\n"
           "  --version            show the version and exit\n"
           "\n"
           "The report goes to standard output; the process count and diagnostics to standard error.\n"
           "For node_exporter's textfile collector, run for example every few minutes:\n"
           "  kestrove-cli --format prometheus --output /var/lib/prometheus/node-exporter/kestrove.prom\n"
           "NO_COLOR (not empty) turns colours off; so does TERM=dumb on a terminal.\n";
}
