// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include "app/cli/CliOptions.h"

namespace {

TEST(CliOptions, DefaultsAreTheDialogsAtStart)
{
    // Parsing no arguments must succeed and leave every member at its default.
    CliOptions options;
    std::string error;
    ASSERT_TRUE(ParseCliOptions({}, options, error));
    // Mode index 0 is the simple mode, as the name mapping below shows.
    EXPECT_EQ(options.listMode, 0);
    EXPECT_TRUE(options.versionInfo);
    EXPECT_TRUE(options.backEnd.empty());
    // formatGiven tells an explicit --format from the default; it stays false here.
    EXPECT_FALSE(options.formatGiven);
    EXPECT_EQ(options.repeat, 1);
    EXPECT_DOUBLE_EQ(options.interval, 2.0);
}

TEST(CliOptions, ReadsEveryOptionAndValue)
{
    CliOptions options;
    std::string error;
    // Every listing option is given at once, mixing the "--name value" and "--name=value" forms.
    ASSERT_TRUE(ParseCliOptions({"--mode", "modules", "--backend=psapi", "--pid", "--parent-pid", "--no-version-info",
                                 "--command", "--activity", "--hide-system", "--hide-user", "--hide-windows",
                                 "--hide-own", "--format", "tikiwiki", "--repeat", "3", "--interval=0.5"},
                                options, error))
        << error;
    // Mode index 3 is modules.
    EXPECT_EQ(options.listMode, 3);
    EXPECT_EQ(options.backEnd, "psapi");
    EXPECT_TRUE(options.showPid && options.showParentPid && options.showCommand && options.activity);
    EXPECT_TRUE(options.hideSystem && options.hideUser && options.hideWindows && options.hideOwn);
    EXPECT_FALSE(options.versionInfo);
    EXPECT_EQ(options.format, OutputFormat::TikiWiki);
    EXPECT_EQ(options.repeat, 3);
    EXPECT_DOUBLE_EQ(options.interval, 0.5);
}

TEST(CliOptions, ModeNamesMapToTheModeIndex)
{
    const std::pair<const char*, int> cases[] = {
        {"simple", 0}, {"processes", 1}, {"services", 2}, {"modules", 3}, {"services-only", 4}};
    for (const auto& [name, mode] : cases) {
        CliOptions options;
        std::string error;
        ASSERT_TRUE(ParseCliOptions({"--mode", name}, options, error)) << name;
        EXPECT_EQ(options.listMode, mode) << name;
    }
}

TEST(CliOptions, BadOptionsAndValuesAreNamedInOneLine)
{
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"}, {"--mode"}, {"--mode", "everything"}, {"--backend", "wmi"}, {"--format", "rtf"},
        {"--repeat", "0"}, {"--repeat", "2x"}, {"--interval", "-1"}, {"--interval", "nan"}, {"stray"},
    };
    for (const auto& args : cases) {
        CliOptions options;
        std::string error;
        EXPECT_FALSE(ParseCliOptions(args, options, error)) << args[0];
        // The message must name the bad value where one was given, for example "0" for --repeat 0.
        // For --mode it must name the option, and a lone option is named itself.
        EXPECT_NE(error.find(args.size() > 1 && args[0] != "--mode" ? args[1] : args[0]), std::string::npos) << error;
        // One line with no newline inside; the caller adds the line end.
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
}

TEST(CliOptions, ValueGoesWithTheNameInEitherFormAndOnlyForValueOptions)
{
    struct Case {
        std::vector<std::string> args;
        bool ok;
    };
    const Case cases[] = {
        {{"--format=html"}, true},
        {{"--format", "html"}, true},
        // An "=" after a flag is no value of it, and a "=" only splits "--" options.
        {{"--pid=1"}, false},
        {{"-format=html"}, false},
        // "--format=" gives an empty value; it does not take the next argument.
        {{"--format=", "html"}, false},
    };
    for (const Case& c : cases) {
        CliOptions options;
        std::string error;
        // Only the two spellings of --format html parse, each setting both format and formatGiven.
        EXPECT_EQ(ParseCliOptions(c.args, options, error), c.ok) << c.args[0];
        if (c.ok) {
            EXPECT_EQ(options.format, OutputFormat::Html) << c.args[0];
            EXPECT_TRUE(options.formatGiven) << c.args[0];
        }
    }
}

TEST(CliOptions, OnlyTheWordEmulationOnItsOwnSwitchesEmulationOn)
{
    struct Case {
        std::vector<std::string> args;
        bool parsed;
        bool emulation;
    };
    const Case cases[] = {
        {{"emulation"}, true, true},
        {{"--emulation"}, true, true},
        // A file name or an option's value that holds the word is not the switch.
        {{"--output", "noemulationplease.json"}, true, false},
        {{"--output=emulation"}, true, false},
        {{"--signatures", "emulation.tsv"}, true, false},
        {{"myemulationrun"}, false, false},
        {{"Emulation"}, false, false},
    };
    for (const Case& c : cases) {
        CliOptions options;
        std::string error;
        EXPECT_EQ(ParseCliOptions(c.args, options, error), c.parsed) << ::testing::PrintToString(c.args) << error;
        EXPECT_EQ(options.emulation, c.emulation) << ::testing::PrintToString(c.args);
    }
}

TEST(CliOptions, SignatureFilesRepeatInOrderAndBaseTablesStandsAlone)
{
    CliOptions options;
    std::string error;
    // Both spellings add to one list, in the order given.
    ASSERT_TRUE(ParseCliOptions({"--signatures", "a.tsv", "--signatures=b.tsv"}, options, error)) << error;
    EXPECT_EQ(options.signatureFiles, (std::vector<std::string>{"a.tsv", "b.tsv"}));
    EXPECT_FALSE(options.baseTables);

    CliOptions base;
    ASSERT_TRUE(ParseCliOptions({"--base-tables"}, base, error)) << error;
    EXPECT_TRUE(base.baseTables);
    EXPECT_TRUE(base.signatureFiles.empty());

    // An empty or missing file name is refused, and so is --base-tables together with
    // --signatures. Each message names an option.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--signatures="}, {"--signatures"},
                                                 {"--base-tables", "--signatures", "a.tsv"}}) {
        CliOptions bad;
        EXPECT_FALSE(ParseCliOptions(args, bad, error)) << args.back();
        EXPECT_NE(error.find("--"), std::string::npos) << error;
    }
}

}  // namespace

TEST(CliOptions, MachineFormatsAndTheOutputFile)
{
    const std::pair<const char*, OutputFormat> formats[] = {{"json", OutputFormat::Json},
                                                            {"prometheus", OutputFormat::Prometheus}};
    for (const auto& [word, format] : formats) {
        CliOptions options;
        std::string error;
        // The machine formats take the --output value as given, with no check on the path.
        ASSERT_TRUE(ParseCliOptions({"--format", word, "--output=/tmp/k.prom"}, options, error)) << error;
        EXPECT_EQ(options.format, format);
        EXPECT_TRUE(IsMachineFormat(options.format));
        EXPECT_EQ(options.output, "/tmp/k.prom");
    }
    EXPECT_FALSE(IsMachineFormat(OutputFormat::Plain));
    CliOptions options;
    std::string error;
    // An empty --output value is refused, not taken as standard output.
    EXPECT_FALSE(ParseCliOptions({"--output="}, options, error));
    EXPECT_NE(error.find("--output"), std::string::npos);
}

namespace {

// One grammar for both numbers, whatever the locale: digits, and for the interval a
// decimal point. No blanks, signs, exponents, hex forms or words.
TEST(CliOptions, RepeatAndIntervalTakePlainDecimalNumbersOnlyTheSameWay)
{
    const struct {
        const char* value;
        bool repeat;
        bool interval;
    } cases[] = {
        {"2", true, true},        {"0", false, true},      {"0.5", false, true},   {".5", false, true},
        {"5.", false, true},      {"86400", true, true},   {"86400.5", false, false}, {"86401", true, false},
        {" 2", false, false},     {"2 ", false, false},    {"\t2", false, false},  {"+2", false, false},
        {"-1", false, false},     {"0x10", false, false},  {"0x1p3", false, false}, {"1e2", false, false},
        {"inf", false, false},    {"nan", false, false},   {"", false, false},     {".", false, false},
        {"1,5", false, false},    {"1.2.3", false, false}, {"2147483648", false, false},
    };
    for (const auto& c : cases) {
        CliOptions repeat;
        CliOptions interval;
        std::string error;
        // Each value is tried in both option forms: "--repeat value" and "--interval=value".
        EXPECT_EQ(ParseCliOptions({"--repeat", c.value}, repeat, error), c.repeat) << "--repeat '" << c.value << "'";
        EXPECT_EQ(ParseCliOptions({std::string("--interval=") + c.value}, interval, error), c.interval)
            << "--interval '" << c.value << "'";
    }
    CliOptions options;
    std::string error;
    // Leading zeros are allowed in both numbers: 007 reads as 7 and 000.250 as 0.25.
    ASSERT_TRUE(ParseCliOptions({"--repeat", "007", "--interval", "000.250"}, options, error)) << error;
    EXPECT_EQ(options.repeat, 7);
    EXPECT_DOUBLE_EQ(options.interval, 0.25);
}

// Two expositions on one stream are no exposition; each listing replacing the file
// is one at a time.
TEST(CliOptions, PrometheusRepeatedToStandardOutputIsRefused)
{
    struct Case {
        std::vector<std::string> args;
        bool ok;
    };
    const Case cases[] = {
        {{"--format", "prometheus", "--repeat", "2"}, false},
        {{"--repeat=3", "--format=prometheus"}, false},
        {{"--format", "prometheus", "--repeat", "2", "--output", "k.prom"}, true},
        {{"--format", "prometheus", "--repeat", "1"}, true},
        {{"--format", "json", "--repeat", "2"}, true},
    };
    for (const Case& c : cases) {
        CliOptions options;
        std::string error;
        EXPECT_EQ(ParseCliOptions(c.args, options, error), c.ok) << c.args[0] << " " << c.args[1];
        if (!c.ok) {
            // The message says what the combination lacks.
            EXPECT_NE(error.find("--repeat needs --output"), std::string::npos) << error;
        }
    }
}

}  // namespace
