// Today's Linux products recognised on the live machine: children named like them
// (copies of the shell called clamd and falcon-sensor) show in the Simple summary and
// in their kind's colour in "Processes only", under both back ends.
#include <gtest/gtest.h>

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/System.h"
#include "platform/linux/LinuxSystem.h"
#include "recognition/SignatureTables.h"
#include "report/ActivityTable.h"
#include "report/MemoryReportView.h"
#include "report/ReportBuilder.h"
#include "tests/live/LiveChildren.h"
#include "tests/report/ViewLines.h"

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

    std::vector<ViewLine> List(std::int32_t mode, std::int32_t backEnd)
    {
        ListOptions options;
        options.listMode = mode;
        options.enumMethod = backEnd;
        options.versionInfo = 0;
        SetModeFlags(options);
        ActivityTable activity;
        CMemoryReportView view;
        std::ostringstream messages;
        ListProcesses(options, L"", activity, false, view, messages);
        return ReadViewLines(view);
    }

    sys::CScopedSystem m_scope{sys::NativeSystem()};
    const CScopedSignatureTables m_tables{CSignatureTables::BuiltIn()};
    fs::path m_dir;
    std::vector<live::CChild> m_children;
};

TEST_F(LiveRecognitionTest, ChildrenNamedLikeLinuxProductsAreFoundInTheSummary)
{
    const std::vector<ViewLine> lines = List(ListMode::Simple, EnumMethod::Toolhelp);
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
    for (const std::int32_t backEnd : {EnumMethod::Toolhelp, EnumMethod::Psapi}) {
        SCOPED_TRACE(backEnd);
        int found = 0;
        for (const ViewLine& line : List(ListMode::ProcessesOnly, backEnd)) {
            // Toolhelp names the executable, PSAPI gives its path.
            for (const std::wstring product : {L"clamd", L"falcon-sensor"}) {
                const std::wstring path = live::Wide((m_dir / std::string(product.begin(), product.end())).string());
                const std::wstring label = product == L"clamd" ? L"ClamAV" : L"CrowdStrike Falcon";
                if (line.text == product + L" -> " + label || line.text == path + L" -> " + label) {
                    EXPECT_EQ(line.colour, ReportColor::Orange);
                    ++found;
                }
            }
        }
        EXPECT_EQ(found, 2);
    }
}

}  // namespace
