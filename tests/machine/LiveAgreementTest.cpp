// SPDX-License-Identifier: GPL-2.0-or-later
// On the live machine, in every mode: the JSON document and the coloured report of the
// same walk agree line by line, and every document matches the schema. A child runs
// under a known antivirus name so that there is a finding to agree on.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "recognition/SignatureTables.h"
#include "report/ActivityTable.h"
#include "report/JsonReport.h"
#include "report/MemoryReportView.h"
#include "report/ReportBuilder.h"
#include "sources/linux/LinuxSource.h"
#include "tests/machine/ReportAgreement.h"
#include "tests/machine/SchemaCheck.h"

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

// Fixture that starts a child under a recognisable name. SetUp copies /bin/sleep into a fresh
// temporary directory as avguard.exe and forks a child that runs that copy for 600 seconds.
// TearDown kills and reaps the child, then removes the directory.
class LiveAgreement : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Switches the C library to a UTF-8 locale, so its wide-character conversions are not
        // limited to ASCII.
        std::setlocale(LC_ALL, "C.UTF-8");
        // mkdtemp overwrites the six trailing X's in place, so the template must be a writable
        // array rather than a string literal.
        char base[] = "/tmp/json-live-XXXXXX";
        ASSERT_NE(::mkdtemp(base), nullptr);
        m_dir = base;
        // This file name is what the recognition tables must match; the test later expects the
        // Avira label and orange colour on this child's id.
        m_program = m_dir / "avguard.exe";
        fs::copy_file("/bin/sleep", m_program);
        m_child = fork();
        if (m_child == 0) {
            execl(m_program.c_str(), m_program.c_str(), "600", static_cast<char*>(nullptr));
            // Reached only when exec fails. _exit keeps the forked copy of the test runner from
            // running atexit handlers or flushing buffers it shares with the parent.
            _exit(127);
        }
        // Until the child runs the copy, not this test's image.
        for (int i = 0; i < 200; ++i) {
            std::error_code error;
            // Polls at most 200 times, 10 ms apart (about two seconds). The error_code overload
            // keeps a missing /proc entry from throwing. A timeout is not a failure here; the
            // childFound check at the end reports it.
            if (fs::read_symlink("/proc/" + std::to_string(m_child) + "/exe", error) == m_program) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    void TearDown() override
    {
        // fork returns -1 on failure. kill(-1, ...) would signal every process the caller may
        // signal, so only a real child id is killed.
        if (m_child > 0) {
            kill(m_child, SIGKILL);
            // Reaps the killed child so it does not stay a zombie.
            waitpid(m_child, nullptr, 0);
        }
        std::error_code error;
        // The error_code overload keeps a cleanup failure from throwing out of TearDown.
        fs::remove_all(m_dir, error);
    }

    const CSignatureTables m_tables = CSignatureTables::BuiltIn();
    sys::CLinuxSource m_source;
    fs::path m_dir;
    fs::path m_program;
    pid_t m_child = -1;
};

TEST_F(LiveAgreement, EveryModeAgreesWithItsReport)
{
    struct Variant {
        const char* what;
        // A plain function pointer: the captureless lambdas below convert to it.
        void (*adjust)(ListOptions&);
    };
    const Variant variants[] = {
        {"everything shown",
         [](ListOptions& o) {
             o.showPid = 1;
             o.showParentPid = 1;
             o.showCommand = 1;
         }},
        {"no version info", [](ListOptions& o) { o.versionInfo = 0; }},
    };
    MachineContext context;
    context.host = L"live";
    context.programVersion = "1.1.3";
    std::vector<std::string> documents;
    bool childFound = false;
    // Five modes times two variants gives ten listings of the same live machine.
    for (const std::int32_t mode : {ListMode::Simple, ListMode::ProcessesOnly, ListMode::ProcessesServices,
                                    ListMode::ProcessesModules, ListMode::ServicesOnly}) {
        for (const Variant& variant : variants) {
            SCOPED_TRACE("mode " + std::to_string(mode) + ", " + variant.what);
            ListOptions options;
            options.listMode = mode;
            // The variant is applied after SetModeFlags, so its settings override any that the
            // mode sets.
            SetModeFlags(options);
            variant.adjust(options);
            CMemoryReportView view;
            ActivityTable activity;
            std::ostringstream messages;
            // Each walk gets a fresh view and activity table, so the report lines compared below
            // belong to this listing alone.
            const Listing listing = ListProcesses(options, L"", m_source, m_tables, activity, view, messages);
            const std::string text = WriteJsonReport(listing, context);
            // With allow_exceptions false, malformed JSON yields a discarded value instead of
            // throwing; the assertion then shows the first 500 characters.
            const Json document = Json::parse(text, nullptr, false);
            ASSERT_FALSE(document.is_discarded()) << text.substr(0, 500);
            EXPECT_TRUE(JsonAgreesWithReport(document, ReportLinesOf(view)));
            // All documents are collected for one schema check after the loops.
            documents.push_back(text);
            // Services-only documents carry no processes array (the comparison fails them if they
            // do), and indexing a const json at a missing key is not allowed.
            if (mode != ListMode::ServicesOnly) {
                for (const Json& process : document["processes"]) {
                    if (process["id"] == m_child) {
                        childFound = true;
                        EXPECT_EQ(process["recognised"][0]["label"], "Avira");
                        EXPECT_EQ(process["colour"], "orange");
                    }
                }
            }
        }
    }
    EXPECT_TRUE(childFound);
    EXPECT_TRUE(MatchesListingSchema(documents));
}

}  // namespace
