// SPDX-License-Identifier: GPL-2.0-or-later
// Today's Linux products recognised on the live machine: children named like them
// (copies of the shell called clamd and falcon-sensor) show in the Simple summary and
// in their kind's colour in "Processes only", under both back ends.
#include <gtest/gtest.h>

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cwchar>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "report/ActivityTable.h"
#include "report/MemoryReportView.h"
#include "report/ReportBuilder.h"
#include "tests/live/LiveChildren.h"
#include "tests/report/ViewLines.h"
#include "tests/live/LiveListing.h"

namespace fs = std::filesystem;

namespace {

class LiveRecognitionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::setlocale(LC_ALL, "C.UTF-8");
        // A folder whose path holds no row of the tables (the program's own name would).
        char base[] = "/tmp/products-XXXXXX";
        ASSERT_NE(::mkdtemp(base), nullptr);
        m_dir = base;
        char shell[PATH_MAX];
        ASSERT_NE(::realpath("/bin/sh", shell), nullptr);
        for (const char* product : {"clamd", "falcon-sensor"}) {
            const fs::path program = m_dir / product;
            fs::copy_file(shell, program);
            ::chmod(program.c_str(), 0755);
            auto child = live::CChild::Start(program.string(), {program.string(), "-c", "echo running; read line"});
            ASSERT_TRUE(child.has_value()) << product;
            m_children.push_back(std::move(*child));
        }
    }

    void TearDown() override
    {
        m_children.clear();
        std::error_code error;
        fs::remove_all(m_dir, error);
    }

    std::vector<ViewLine> List(std::int32_t mode)
    {
        ListOptions options;
        options.listMode = mode;
        options.versionInfo = 0;
        options.showPid = 1;
        SetModeFlags(options);
        ActivityTable activity;
        CMemoryReportView view;
        std::ostringstream messages;
        LiveListing(options, L"", activity, view, messages);
        return ReadViewLines(view);
    }

    fs::path m_dir;
    std::vector<live::CChild> m_children;
};

TEST_F(LiveRecognitionTest, ChildrenNamedLikeLinuxProductsAreFoundInTheSummary)
{
    const std::vector<ViewLine> lines = List(ListMode::Simple);
    int found = 0;
    for (const ViewLine& line : lines) {
        if (line.text == L"antivirus process from ClamAV detected" ||
            line.text == L"antivirus process from CrowdStrike Falcon detected") {
            EXPECT_EQ(line.colour, ReportColor::Orange);
            ++found;
        }
        EXPECT_NE(line.text, L"No known processes detected");
    }
    EXPECT_EQ(found, 2);
}

TEST_F(LiveRecognitionTest, ChildrenNamedLikeLinuxProductsAreColouredInProcessesOnly)
{
    // Other processes of those names may run meanwhile (other tests): the children are
    // told by their ids.
    const std::wstring products[] = {L"clamd", L"falcon-sensor"};
    const std::wstring labels[] = {L"ClamAV", L"CrowdStrike Falcon"};
    const std::vector<ViewLine> lines = List(ListMode::ProcessesOnly);
    for (std::size_t i = 0; i < m_children.size(); ++i) {
        wchar_t id[16];
        std::swprintf(id, 16, L"%10d ", static_cast<int>(m_children[i].Pid()));
        // The executable's path: the child runs as this program's user, so it is readable.
        const std::string product(products[i].begin(), products[i].end());
        const std::wstring withPath = id + live::Wide((m_dir / product).string()) + L" -> " + labels[i];
        int found = 0;
        for (const ViewLine& line : lines) {
            if (line.text.starts_with(id)) {
                EXPECT_EQ(line.text, withPath);
                EXPECT_EQ(line.colour, ReportColor::Orange);
                ++found;
            }
        }
        EXPECT_EQ(found, 1) << product;
    }
}

}  // namespace
