// SPDX-License-Identifier: GPL-2.0-or-later
// dpkg's status and diversions files read from text.
#include <gtest/gtest.h>

#include "sources/linux/packages/DpkgParsers.h"

namespace sys {
namespace {

// Field names match regardless of case and CR LF endings are accepted. Lines starting with a space
// are continuations and are never read as fields, even when they look like Package or Description.
TEST(DpkgParsers, StatusKeepsFirstLinesOfTheFieldsOwnershipNeeds)
{
    const std::vector<DpkgPackage> packages = ParseDpkgStatus(
        "Package: libc6\n"
        "Status: install ok installed\n"
        "Maintainer: GNU Libc Maintainers <debian-glibc@lists.debian.org>\n"
        "Architecture: amd64\n"
        "Multi-Arch: same\n"
        "Description: GNU C Library: Shared libraries\n"
        " Description: a continuation line that looks like a field\n"
        " Package: another one\n"
        "\n"
        "\n"
        "package: tool\r\n"
        "STATUS: deinstall ok config-files\r\n"
        "maintainer: A <a@example.org>\r\n"
        "description: with carriage returns\r\n"
        "\r\n"
        "Status: install ok installed\n"
        "Description: a paragraph without a package name\n"
        "\n"
        "Package: last\n"
        "Status: install ok half-configured\n"
        "Multi-Arch: foreign\n"
        "Description:   padded  ");
    // There are three packages, not four, because the paragraph with Status and Description but no
    // Package field is dropped.
    ASSERT_EQ(packages.size(), 3u);
    EXPECT_EQ(packages[0].name, "libc6");
    EXPECT_EQ(packages[0].architecture, "amd64");
    // Presence follows the last word of Status. "installed" is present, while "config-files" in
    // the second paragraph is not.
    EXPECT_TRUE(packages[0].present);
    EXPECT_TRUE(packages[0].multiArchSame);
    EXPECT_EQ(packages[0].maintainer, "GNU Libc Maintainers <debian-glibc@lists.debian.org>");
    EXPECT_EQ(packages[0].summary, "GNU C Library: Shared libraries");
    EXPECT_EQ(packages[1].name, "tool");
    EXPECT_FALSE(packages[1].present);
    EXPECT_EQ(packages[1].maintainer, "A <a@example.org>");
    EXPECT_EQ(packages[1].summary, "with carriage returns");
    EXPECT_EQ(packages[2].name, "last");
    EXPECT_TRUE(packages[2].present);
    // Multi-Arch foreign does not count as same, so the flag stays false.
    EXPECT_FALSE(packages[2].multiArchSame);
    // The last paragraph has no closing newline, and its value still loses the spaces around it.
    EXPECT_EQ(packages[2].summary, "padded");
}

TEST(DpkgParsers, OnlyPackagesWithFilesOnDiskArePresent)
{
    struct Case {
        const char* status;
        bool present;
    };
    // The first word of Status never decides presence. The state word does: installed, unpacked,
    // half-installed and triggers-pending are present, while config-files and not-installed are
    // not. A Status of only two words, or an empty one, is not present either.
    const Case cases[] = {
        {"install ok installed", true},      {"hold ok installed", true},
        {"deinstall ok installed", true},    {"install ok unpacked", true},
        {"install ok half-installed", true}, {"install ok triggers-pending", true},
        {"deinstall ok config-files", false}, {"purge ok not-installed", false},
        {"install ok", false},               {"", false},
    };
    for (const Case& c : cases) {
        const auto packages = ParseDpkgStatus(std::string("Package: p\nStatus: ") + c.status + "\n");
        ASSERT_EQ(packages.size(), 1u) << c.status;
        EXPECT_EQ(packages[0].present, c.present) << c.status;
    }
}

TEST(DpkgParsers, DiversionsComeInThreesAndALocalOneHasNoHolder)
{
    // Records are three lines: diverted path, new path, holder. A holder of ":" gives an empty
    // holder, and the two-line record at the end is incomplete and dropped.
    const std::vector<DpkgDiversion> diversions = ParseDpkgDiversions(
        "/usr/bin/perf\n/usr/bin/perf.distrib\nperf-wrapper\n"
        "/bin/vi\n/usr/bin/vi.local\n:\n"
        "/usr/bin/unfinished\n/usr/bin/unfinished.real\n");
    ASSERT_EQ(diversions.size(), 2u);
    EXPECT_EQ(diversions[0].from, "/usr/bin/perf");
    EXPECT_EQ(diversions[0].to, "/usr/bin/perf.distrib");
    EXPECT_EQ(diversions[0].holder, "perf-wrapper");
    EXPECT_EQ(diversions[1].from, "/bin/vi");
    EXPECT_EQ(diversions[1].holder, "");
    EXPECT_TRUE(ParseDpkgDiversions("").empty());
}

TEST(DpkgParsers, MaintainerNameLeavesTheAddressOut)
{
    // The angle-bracketed address and surrounding spaces are removed, as are the quotes around a
    // name. An address alone yields its inside. An unclosed "<" still ends the name, and UTF-8
    // bytes pass through unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"Jane Doe <jane@example.org>", "Jane Doe"},
        {"\"Adam D. Barratt\" <adam@example.org>", "Adam D. Barratt"},
        {"  Debian Kernel Team   <debian-kernel@lists.debian.org>  ", "Debian Kernel Team"},
        {"Kaspersky Lab", "Kaspersky Lab"},
        {"<only@example.org>", "only@example.org"},
        {"Broken <unterminated@example.org", "Broken"},
        {"Ren\xC3\xA9 <r@example.org>", "Ren\xC3\xA9"},
        {"", ""},
    };
    for (const auto& [field, name] : cases) {
        EXPECT_EQ(MaintainerName(field), name) << field;
    }
}

TEST(DpkgParsers, ListNameCarriesTheArchitectureOfMultiArchSamePackagesOnly)
{
    DpkgPackage package;
    package.name = "libc6";
    package.architecture = "amd64";
    // Without Multi-Arch same the list file is the name plus ".list". With it, ":architecture"
    // goes between them.
    EXPECT_EQ(DpkgListName(package), "libc6.list");
    package.multiArchSame = true;
    EXPECT_EQ(DpkgListName(package), "libc6:amd64.list");
}

TEST(DpkgParsers, Md5sumsLinesGiveTheDigestAndTheNameWithoutItsFirstSlash)
{
    struct Case {
        const char* line;
        const char* md5;  // null: no line of md5sums
        const char* path;
    };
    // The digest must be exactly 32 hex digits in either case, so 31, 33 or non-hex characters
    // fail. A space or "*" may come before the path. A trailing CR, a leading "./" or "/" are
    // dropped, inner spaces stay, and an empty path fails.
    const Case cases[] = {
        {"2ce54ade9838ff20e0f3e44763dbbb66  bin/sleep", "2ce54ade9838ff20e0f3e44763dbbb66", "bin/sleep"},
        {"2CE54ADE9838FF20E0F3E44763DBBB66 *usr/bin/x\r", "2CE54ADE9838FF20E0F3E44763DBBB66", "usr/bin/x"},
        {"2ce54ade9838ff20e0f3e44763dbbb66  ./usr/bin/x", "2ce54ade9838ff20e0f3e44763dbbb66", "usr/bin/x"},
        {"2ce54ade9838ff20e0f3e44763dbbb66  /usr/bin/x", "2ce54ade9838ff20e0f3e44763dbbb66", "usr/bin/x"},
        {"2ce54ade9838ff20e0f3e44763dbbb66  usr/share/doc/a b", "2ce54ade9838ff20e0f3e44763dbbb66",
         "usr/share/doc/a b"},
        {"2ce54ade9838ff20e0f3e44763dbbb6  bin/short", nullptr, nullptr},
        {"2ce54ade9838ff20e0f3e44763dbbb666  bin/long", nullptr, nullptr},
        {"2ce54ade9838ff20e0f3e44763dbbbxx  bin/x", nullptr, nullptr},
        {"2ce54ade9838ff20e0f3e44763dbbb66  ", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        std::string_view md5;
        std::string_view path;
        const bool parsed = ParseMd5sumsLine(c.line, md5, path);
        EXPECT_EQ(parsed, c.md5 != nullptr) << c.line;
        // Digest and path are compared only for lines expected to parse. A failed parse leaves
        // them unchecked.
        if (parsed && c.md5 != nullptr) {
            EXPECT_EQ(md5, c.md5) << c.line;
            EXPECT_EQ(path, c.path) << c.line;
        }
    }
}

}  // namespace
}  // namespace sys
