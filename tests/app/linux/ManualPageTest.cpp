// SPDX-License-Identifier: GPL-2.0-or-later
// kestrove-cli(1) states the limits a user runs into, as --help does.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// The page as man shows it, without its highlighting and with its line breaks undone.
std::string RenderedPage()
{
    const std::string command = std::string("groff -man -Tutf8 -P-cbou -rLL=2000n '") + KESTROVE_MAN_PAGE + "' 2>&1";
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t got = 0; (got = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;) {
            text.append(buffer, got);
        }
        pclose(pipe);
    }
    return text;
}

TEST(ManualPage, StatesTheLimits)
{
    const std::string page = RenderedPage();
    ASSERT_NE(page.find("--interval"), std::string::npos) << page.substr(0, 500);
    for (const char* words : {"at most 86400", "at most 4 MiB", "Cannot be combined with --signatures",
                              "128 KiB", "32,766 characters", "cut ends in an ellipsis",
                              "only together with --output", "plain decimal numbers", "Set but empty",
                              "When it is dumb"}) {
        EXPECT_NE(page.find(words), std::string::npos) << words;
    }
}

}  // namespace
