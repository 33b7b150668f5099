// SPDX-License-Identifier: GPL-2.0-or-later
// The modules of a live process are the files it runs: its executable first, then each
// shared object once, a library loaded with dlopen among them. The data files it maps
// and its executable memory without a file are no modules.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "sources/linux/procfs/ProcFsParsers.h"
#include "sources/linux/procfs/ProcFsRead.h"
#include "sources/linux/system/FileDescriptor.h"
#include "tests/live/LiveChildren.h"
#include "tests/sources/linux/live/LiveSource.h"

namespace fs = std::filesystem;

namespace {

// Resolves links so the path compares equal to what /proc shows for the child's executable and
// mappings; if realpath fails, the path is returned as given.
std::string RealPath(const std::string& path)
{
    char real[PATH_MAX];
    return ::realpath(path.c_str(), real) != nullptr ? real : path;
}

// Each test gets a fresh temporary folder and a fresh child, started with the data file and the
// plugin as its arguments, so the child can map both.
class LiveSourceModulesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::setlocale(LC_ALL, "C.UTF-8");
        // mkdtemp replaces the six X's in place, so the template must be a writable array and not
        // a string literal.
        char base[] = "/tmp/kestrove-modules-XXXXXX";
        ASSERT_NE(::mkdtemp(base), nullptr);
        m_dir = base;
        m_data = (m_dir / "catalogue.dat").string();
        // Gives the data file 64 KiB of content, so the child has a non-empty file to map.
        std::ofstream(m_data, std::ios::binary) << std::string(65536, 'k');
        auto started = live::CChild::Start(m_child, {m_child, m_data, m_plugin});
        ASSERT_TRUE(started.has_value());
        m_running.emplace(std::move(*started));
    }

    void TearDown() override
    {
        // The child object is destroyed first, so whatever that does happens before the folder
        // holding its data file is removed.
        m_running.reset();
        std::error_code error;
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        fs::remove_all(m_dir, error);
    }

    // Resolved once per fixture, so the expected paths are in the same form as the paths the
    // kernel reports.
    const std::string m_child = RealPath(KESTROVE_MAPPING_CHILD);
    const std::string m_plugin = RealPath(KESTROVE_TEST_PLUGIN);
    fs::path m_dir;
    std::string m_data;
    std::optional<live::CChild> m_running;
};

TEST_F(LiveSourceModulesTest, TheExecutableAndItsLibrariesAreModulesItsDataFilesAreNot)
{
    // The child maps what the test is about: else the checks below prove nothing.
    std::ifstream mapsFile("/proc/" + std::to_string(m_running->Pid()) + "/maps");
    const std::string maps((std::istreambuf_iterator<char>(mapsFile)), std::istreambuf_iterator<char>());
    ASSERT_NE(maps.find(m_data), std::string::npos);
    ASSERT_NE(maps.find(m_plugin), std::string::npos);
    // The child's executable memory without a file behind it; the loop below checks that it never
    // becomes a module.
    ASSERT_NE(maps.find("/memfd:jit-code (deleted)"), std::string::npos);

    CollectRequest request;
    request.modules = true;
    const std::vector<ProcessFacts> processes = live_source::Processes(request);
    const ProcessFacts* facts = live_source::Find(processes, static_cast<std::uint32_t>(m_running->Pid()));
    ASSERT_NE(facts, nullptr);
    EXPECT_EQ(facts->modulesRead, Outcome::Ok);
    std::vector<std::wstring> modules;
    for (const ModuleFacts& module : facts->modules) {
        modules.push_back(module.path);
    }
    ASSERT_FALSE(modules.empty());
    EXPECT_EQ(modules.front(), live::Wide(m_child));
    EXPECT_EQ(facts->name, live::Wide(m_child));
    // Exactly one entry, although the plugin is mapped in several places.
    EXPECT_EQ(std::count(modules.begin(), modules.end(), live::Wide(m_plugin)), 1);
    EXPECT_TRUE(std::any_of(modules.begin(), modules.end(),
                            [](const std::wstring& m) { return m.find(L"/libc.so") != std::wstring::npos; }));
    EXPECT_EQ(std::count(modules.begin(), modules.end(), live::Wide(m_data)), 0);
    for (const std::wstring& module : modules) {
        EXPECT_EQ(module.find(L"/memfd:"), std::wstring::npos);
        EXPECT_EQ(module.find(L"locale-archive"), std::wstring::npos);
    }
    // A set drops duplicates, so equal sizes mean that no module is listed twice.
    EXPECT_EQ(std::set<std::wstring>(modules.begin(), modules.end()).size(), modules.size());
}

TEST_F(LiveSourceModulesTest, TheMapsQueryCallGivesTheModulesTheMapsTextGives)
{
    // Both the child and the test process itself, so the comparison covers two different sets of
    // mappings.
    for (const pid_t pid : {m_running->Pid(), ::getpid()}) {
        SCOPED_TRACE(pid);
        const std::string directory = "/proc/" + std::to_string(pid);
        char executable[PATH_MAX];
        // readlink writes no terminating NUL, so the returned length bounds the string_view.
        const ssize_t length = ::readlink((directory + "/exe").c_str(), executable, sizeof(executable));
        ASSERT_GT(length, 0);
        const std::string_view exe(executable, static_cast<std::size_t>(length));
        sys::CFileDescriptor maps(::open((directory + "/maps").c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_TRUE(maps.Valid());
        std::vector<std::string> names;
        // A false result means the kernel lacks the call, which skips the test rather than failing
        // it.
        if (!sys::procfs::QueryExecutableMappings(maps.Get(), names)) {
            GTEST_SKIP() << "the kernel has no query call for the maps file";
        }
        std::vector<std::string> queried;
        // The same filter is applied to the queried names and to the maps text, so any difference
        // comes from the two ways of reading.
        sys::procfs::CollectModuleFiles(names, exe, queried);
        std::string text;
        ASSERT_EQ(sys::procfs::ReadOpenFile(maps.Get(), text), sys::procfs::ProcResult::Ok);
        std::vector<std::string> read;
        sys::procfs::CollectModuleFiles(text, exe, read);
        // More than two entries, so the equality below compares the executable and several
        // libraries, not only an empty list.
        EXPECT_GT(read.size(), 2u);
        EXPECT_EQ(queried, read);
    }
}

}  // namespace
