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
#include <set>
#include <string>
#include <vector>

#include "engine/Kestrove.h"
#include "platform/System.h"
#include "platform/linux/LinuxSystem.h"
#include "tests/live/LiveChildren.h"
#include "tests/live/LiveWalk.h"

namespace fs = std::filesystem;

namespace {

// When realpath fails, the path comes back as given. The expected module names are resolved paths.
std::string RealPath(const std::string& path)
{
    char real[PATH_MAX];
    return ::realpath(path.c_str(), real) != nullptr ? real : path;
}

class LiveModulesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::setlocale(LC_ALL, "C.UTF-8");
        char base[] = "/tmp/kestrove-modules-XXXXXX";
        ASSERT_NE(::mkdtemp(base), nullptr);
        m_dir = base;
        m_data = (m_dir / "catalogue.dat").string();
        // The temporary stream flushes and closes at the end of the statement, so all 65536 bytes
        // are on disk before a child maps the file.
        std::ofstream(m_data, std::ios::binary) << std::string(65536, 'k');
    }

    void TearDown() override
    {
        std::error_code error;
        fs::remove_all(m_dir, error);
    }

    sys::CScopedSystem m_scope{sys::NativeSystem()};
    fs::path m_dir;
    std::string m_data;
};

TEST_F(LiveModulesTest, TheExecutableAndItsLibrariesAreModulesItsDataFilesAreNot)
{
    const std::string child = RealPath(KESTROVE_MAPPING_CHILD);
    const std::string plugin = RealPath(KESTROVE_TEST_PLUGIN);
    // The child gets the data file and the plugin as its arguments.
    auto started = live::CChild::Start(child, {child, m_data, plugin});
    ASSERT_TRUE(started.has_value());
    live::CChild running(std::move(*started));

    // The child maps what the test is about: else the checks below prove nothing.
    std::ifstream mapsFile("/proc/" + std::to_string(running.Pid()) + "/maps");
    const std::string maps((std::istreambuf_iterator<char>(mapsFile)), std::istreambuf_iterator<char>());
    ASSERT_NE(maps.find(m_data), std::string::npos);
    ASSERT_NE(maps.find(plugin), std::string::npos);
    // A memfd mapping is executable memory without a file; it must appear in maps, yet no module
    // may name it.
    ASSERT_NE(maps.find("/memfd:jit-code (deleted)"), std::string::npos);

    for (std::int32_t backEnd : {EnumMethod::Psapi, EnumMethod::Toolhelp}) {
        SCOPED_TRACE(backEnd == EnumMethod::Psapi ? "PSAPI" : "Toolhelp");
        const std::vector<live::Record> records = live::Walk(backEnd, EngineOption::Modules);
        const live::Record* record = live::Find(records, static_cast<DWORD>(running.Pid()));
        ASSERT_NE(record, nullptr);
        const std::vector<std::wstring>& modules = record->modules;
        ASSERT_FALSE(modules.empty());
        EXPECT_EQ(modules.front(), live::Wide(child));
        // The plugin counts once even though it is mapped in several segments. A library loaded
        // with dlopen is a module, while the data file is not.
        EXPECT_EQ(std::count(modules.begin(), modules.end(), live::Wide(plugin)), 1);
        EXPECT_TRUE(std::any_of(modules.begin(), modules.end(),
                                [](const std::wstring& m) { return m.find(L"/libc.so") != std::wstring::npos; }));
        EXPECT_EQ(std::count(modules.begin(), modules.end(), live::Wide(m_data)), 0);
        for (const std::wstring& module : modules) {
            EXPECT_EQ(module.find(L"/memfd:"), std::wstring::npos);
            // The locale archive is a mapped data file, so it is no module either.
            EXPECT_EQ(module.find(L"locale-archive"), std::wstring::npos);
        }
        EXPECT_EQ(std::set<std::wstring>(modules.begin(), modules.end()).size(), modules.size());
    }
}

}  // namespace
