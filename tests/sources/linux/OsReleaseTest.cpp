// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <sys/utsname.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "sources/linux/LinuxSource.h"
#include "sources/linux/system/OsRelease.h"

namespace {

TEST(OsRelease, PrettyNameAsTheShellWouldReadIt)
{
    const std::pair<const char*, const char*> cases[] = {
        {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n",
         "Debian GNU/Linux 12 (bookworm)"},
        {"PRETTY_NAME='Single quoted \\\" kept'\n", "Single quoted \\\" kept"},
        {"PRETTY_NAME=\"Escaped \\\"quote\\\", \\$dollar, \\\\ and \\n\"\n", "Escaped \"quote\", $dollar, \\ and \\n"},
        {"PRETTY_NAME=Unquoted\r\n", "Unquoted"},
        {"# PRETTY_NAME=\"commented\"\nNAME=Only\n", ""},
        {"XPRETTY_NAME=\"not it\"\n", ""},
        {"PRETTY_NAME=\"first\"\nPRETTY_NAME=\"second\"", "second"},
        {"PRETTY_NAME=\"\"\n", ""},
        {"", ""},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(sys::PrettyName(text), expected) << text;
    }
}

TEST(OsRelease, TheSourceNamesTheKernelAndTheDistributionAsLinuxDoes)
{
    // The process id in the name keeps runs in parallel from sharing one file.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("kestrove-os-release-" + std::to_string(::getpid()));
    std::ofstream(file) << "NAME=\"Example\"\nPRETTY_NAME=\"Example Linux 7 (tern)\"\n";
    sys::LinuxSourcePlaces places;
    places.packages = sys::PackageSources::None();
    places.osRelease = file.string();
    sys::CLinuxSource source(places);
    Snapshot snapshot;
    // Set beforehand, so the test shows that the collect clears it.
    snapshot.system.windows = WindowsVersion{2, 10, 0, 0};  // stale: a source says what its system is
    CollectRequest request;
    request.processes = false;
    std::ostringstream messages;
    source.Collect(request, snapshot, messages);
    std::filesystem::remove(file);

    utsname names{};
    ASSERT_EQ(::uname(&names), 0);
    // The expected release is uname's, widened byte by byte.
    const std::string release = names.release;
    EXPECT_FALSE(snapshot.system.windows.has_value());
    ASSERT_TRUE(snapshot.system.kernel.has_value());
    EXPECT_EQ(snapshot.system.kernel->system, L"Linux");
    EXPECT_EQ(snapshot.system.kernel->release, std::wstring(release.begin(), release.end()));
    EXPECT_EQ(snapshot.system.kernel->distribution, L"Example Linux 7 (tern)");
    // With no Windows version, the snapshot does not count as Windows NT 5.1 or later.
    EXPECT_FALSE(snapshot.system.IsWindowsNtAtLeast(5, 1));

    // No such file: the distribution is unknown, the kernel still known.
    places.osRelease = (file.string() + "-missing");
    sys::CLinuxSource missing(places);
    // The same snapshot as before, so the distribution read earlier must be replaced with an empty
    // one.
    missing.Collect(request, snapshot, messages);
    ASSERT_TRUE(snapshot.system.kernel.has_value());
    EXPECT_EQ(snapshot.system.kernel->distribution, L"");
    EXPECT_EQ(snapshot.system.kernel->system, L"Linux");
}

}  // namespace
