// SPDX-License-Identifier: GPL-2.0-or-later
// Version texts from the package database in a real listing: a running program that a
// package of a known vendor owns is recognised by that vendor, as a program whose
// version resource names it is.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "report/ActivityTable.h"
#include "report/ListOptions.h"
#include "report/MemoryReportView.h"
#include "report/ReportBuilder.h"
#include "tests/live/LiveChildren.h"
#include "tests/report/ViewLines.h"
#include "tests/live/LiveListing.h"

namespace {

namespace fs = std::filesystem;

// A copy of the shell in a directory of its own, and a dpkg database in which a
// package maintained by Kaspersky Lab lists it.
class LivePackagesTest : public ::testing::Test {
protected:
    // The copy of the shell lives at opt/endpoint/bin/endpoint-agent, under a fresh directory of
    // its own.
    void SetUp() override
    {
        std::setlocale(LC_ALL, "C.UTF-8");
        char base[] = "/tmp/package-vendor-XXXXXX";
        ASSERT_NE(::mkdtemp(base), nullptr);
        m_base = base;
        char shell[PATH_MAX];
        ASSERT_NE(::realpath("/bin/sh", shell), nullptr);
        m_program = m_base / "opt" / "endpoint" / "bin" / "endpoint-agent";
        fs::create_directories(m_program.parent_path());
        // copy_file without an error_code throws on failure, so a bad setup fails the test.
        fs::copy_file(shell, m_program);
        ::chmod(m_program.c_str(), 0755);

        const fs::path admin = m_base / "dpkg";
        fs::create_directories(admin / "info");
        // A single installed package, whose Maintainer line gives the company name in front of the
        // address.
        std::ofstream(admin / "status") << "Package: kesl\nStatus: install ok installed\nArchitecture: amd64\n"
                                           "Maintainer: Kaspersky Lab <support@example.com>\n"
                                           "Description: Kaspersky Endpoint Security for Linux\n";
        // The .list file names each path the package owns, one per line. The program's full path
        // makes the running child belong to this package.
        std::ofstream(admin / "info" / "kesl.list") << "/.\n" << m_program.string() << "\n";
        m_places.packages.dpkgDirectory = admin.string();
        // Only this dpkg directory is consulted; rpm is switched off.
        m_places.packages.rpm = false;

        auto started = live::CChild::Start(m_program.string(), live::WaitingShellArguments(m_program.string()));
        ASSERT_TRUE(started.has_value());
        m_child.emplace(std::move(*started));
    }

    void TearDown() override
    {
        // The child is stopped and reaped before its program file and the database are removed.
        m_child.reset();
        std::error_code ignored;
        fs::remove_all(m_base, ignored);
    }

    // Lists with the given mode and version setting and an empty user name, discards the messages,
    // and reads the lines back from the view.
    std::vector<ViewLine> List(std::int32_t mode, int versionInfo)
    {
        ListOptions options;
        options.listMode = mode;
        options.versionInfo = versionInfo;
        SetModeFlags(options);
        std::ostringstream messages;
        LiveListing(options, L"", m_activity, m_view, messages, m_places);
        return ReadViewLines(m_view);
    }

    fs::path m_base;
    fs::path m_program;
    sys::LinuxSourcePlaces m_places;
    std::optional<live::CChild> m_child;
    ActivityTable m_activity;
    CMemoryReportView m_view;
};

TEST_F(LivePackagesTest, APackagesMaintainerIsTheCompanyThatColoursAndCounts)
{
    const std::wstring path = live::Wide(m_program.string());
    const std::vector<ViewLine> lines = List(ListMode::ProcessesOnly, 1);
    // The expected line is the path, then the maintainer name and the description in parentheses,
    // a trailing blank, and blue.
    const ViewLine expected{path + L" (Kaspersky Lab / Kaspersky Endpoint Security for Linux) ", ReportColor::Blue};
    EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << testing::PrintToString(lines);

    const std::vector<ViewLine> summary = List(ListMode::Simple, 1);
    // The Simple summary counts the one child that the package owns under the vendor's name.
    const ViewLine counted{L"1 processes from Kaspersky detected", ReportColor::Black};
    EXPECT_NE(std::find(summary.begin(), summary.end(), counted), summary.end()) << testing::PrintToString(summary);
}

}  // namespace
