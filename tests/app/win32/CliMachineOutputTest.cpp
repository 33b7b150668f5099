// SPDX-License-Identifier: GPL-2.0-or-later
// kestrove-cli.exe's --output on Windows: file names the ANSI code page cannot hold,
// and the replacement of a file that a reader holds open.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "text/Utf8.h"
#include "tests/app/CliRun.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::wstring> Names(const fs::path& folder)
{
    std::vector<std::wstring> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::wstring name = entry.path().filename().wstring();
        if (name.rfind(L"stdout-", 0) != 0 && name.rfind(L"stderr-", 0) != 0) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Holds a file open as most programs open one to read it: without FILE_SHARE_DELETE,
// which keeps it from being renamed over.
class HeldFile {
public:
    explicit HeldFile(const fs::path& path)
        : m_handle(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr))
    {
    }
    ~HeldFile() { Release(); }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    bool Open() const { return m_handle != INVALID_HANDLE_VALUE; }
    void Release()
    {
        if (m_handle != INVALID_HANDLE_VALUE) {
            ::CloseHandle(m_handle);
            m_handle = INVALID_HANDLE_VALUE;
        }
    }

private:
    HANDLE m_handle;
};

class MachineCliOnWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* file : {"processes.txt", "services.txt"}) {
            fs::copy_file(fs::path(KESTROVE_TEST_DATA) / "reports" / file, m_dir.Path() / file);
        }
    }
    CliRun Write(const fs::path& target, const std::string& format = "json")
    {
        return RunCli(m_dir.Path(), {"--emulation", "--mode", "processes", "--format", format, "--output",
                                     sys::WideToUtf8(target.wstring())});
    }
    TempDir m_dir;
};

// The code page here is 1252: it has no Greek or CJK letters. Taken from the C
// runtime's argv, such a name would arrive as question marks.
TEST_F(MachineCliOnWindows, AnOutputFileNameOutsideTheCodePageIsKept)
{
    const fs::path folder = m_dir.Path() / L"\u03a9\u30ab";
    ASSERT_TRUE(fs::create_directory(folder));
    const fs::path target = folder / L"\u03b1\u03b2\u03b3.json";
    const CliRun run = Write(target);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.out.empty());
    EXPECT_EQ(run.err, "Number of processes: 7 of 7 shown\n");
    const std::string written = ReadFile(target);
    EXPECT_EQ(written.rfind("{\"format\":{\"name\":\"kestrove-listing\"", 0), 0u) << written.substr(0, 200);
    EXPECT_EQ(Names(folder), std::vector<std::wstring>{L"\u03b1\u03b2\u03b3.json"}) << "no temporary file is left";

    // Written again: the old file replaced whole.
    const CliRun again = Write(target, "prometheus");
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_NE(ReadFile(target).find("\nkestrove_processes_listed 7\n"), std::string::npos);
    EXPECT_EQ(Names(folder).size(), 1u);
}

// A signature file under such a name is read, and named so in the JSON.
TEST_F(MachineCliOnWindows, ASignatureFileNameOutsideTheCodePageIsKept)
{
    const fs::path file = m_dir.Path() / L"\u0441\u0438\u0433.tsv";
    { std::ofstream(file, std::ios::binary) << "antivirus\tvsmon.exe\tMy Wall Guard\twhole\n"; }
    const std::string name = sys::WideToUtf8(file.wstring());
    const CliRun run = RunCli(m_dir.Path(), {"--emulation", "--format", "plain", "--signatures", name});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("antivirus process from My Wall Guard detected\n"), std::string::npos) << run.out;
    const CliRun json = RunCli(m_dir.Path(), {"--emulation", "--format", "json", "--signatures", name});
    ASSERT_EQ(json.status, 0) << json.err;
    const nlohmann::json document = nlohmann::json::parse(json.out, nullptr, false);
    ASSERT_FALSE(document.is_discarded()) << json.out.substr(0, 300);
    EXPECT_EQ(document["options"]["signatureFiles"], nlohmann::json::array({name}));
}

// A reader that lets go within the retry window only delays the run; one that holds on
// leaves the old file as it was, with no temporary file beside it, and the run fails
// naming the file.
TEST_F(MachineCliOnWindows, AFileHeldByAReaderIsReplacedOnceItLetsGoOrLeftWhole)
{
    const fs::path target = m_dir.Path() / L"kestrove.prom";
    { std::ofstream(target, std::ios::binary) << "old metrics\n"; }
    {
        HeldFile reader(target);
        ASSERT_TRUE(reader.Open());
        std::thread letGo([&reader] {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            reader.Release();
        });
        const CliRun run = Write(target, "prometheus");
        letGo.join();
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(ReadFile(target).find("kestrove_processes_listed 7\n"), std::string::npos);
    }
    { std::ofstream(target, std::ios::binary) << "old metrics\n"; }
    HeldFile reader(target);
    ASSERT_TRUE(reader.Open());
    const CliRun run = Write(target, "prometheus");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("kestrove-cli: cannot write '" + sys::WideToUtf8(target.wstring()) + "': ", 0), 0u)
        << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    reader.Release();
    EXPECT_EQ(ReadFile(target), "old metrics\n");
    EXPECT_EQ(Names(m_dir.Path()), (std::vector<std::wstring>{L"kestrove.prom", L"processes.txt", L"services.txt"}));
}

}  // namespace
