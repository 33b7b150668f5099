// SPDX-License-Identifier: GPL-2.0-or-later
// What the report tests share: options for a mode, the report as "Colour|text" lines,
// golden files, and a current directory holding emulation fixtures.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "text/Utf8.h"
#include "report/ListOptions.h"
#include "report/ReportView.h"
#include "tests/report/ViewLines.h"

// The dialog's defaults for a mode, listed by the Toolhelp walk.
inline ListOptions ReportOptions(std::int32_t mode)
{
    ListOptions options;
    options.listMode = mode;
    options.enumMethod = 2;
    SetModeFlags(options);
    return options;
}

// A colour as the golden reports name it (the machine formats have their own names).
inline const char* GoldenColourName(ReportColor colour)
{
    switch (colour) {
    case ReportColor::Black: return "Black";
    case ReportColor::Red: return "Red";
    case ReportColor::Green: return "Green";
    case ReportColor::Blue: return "Blue";
    case ReportColor::Orange: return "Orange";
    case ReportColor::DarkYellow: return "DarkYellow";
    }
    return "?";
}

// The report as "Colour|text" lines; the empty line after the final line break is
// checked and left out.
inline std::vector<std::string> ReportLines(ReportView& view)
{
    std::vector<ViewLine> lines = ReadViewLines(view);
    EXPECT_TRUE(!lines.empty() && lines.back().text.empty()) << "the report must end with a line break";
    if (!lines.empty()) {
        lines.pop_back();
    }
    std::vector<std::string> out;
    for (const ViewLine& line : lines) {
        out.push_back(std::string(GoldenColourName(line.colour)) + "|" + sys::WideToUtf8(line.text));
    }
    return out;
}

// A golden report: one "Colour|text" line per report line.
inline std::vector<std::string> ReadGolden(const std::filesystem::path& path)
{
    std::ifstream in(path);
    EXPECT_TRUE(in) << path;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// For its lifetime, a fresh directory of its own is the current one, so a replay
// (TestListing with emulation on) reads the fixtures put there and nothing of another
// test's.
class CEmulationDirectory {
public:
    explicit CEmulationDirectory(const std::string& prefix)
        : m_previous(std::filesystem::current_path())
    {
        const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
        const ::testing::TestInfo* test = unit.current_test_info();
        std::string name = prefix + "-" + std::to_string(unit.random_seed());
        if (test != nullptr) {
            name += std::string("-") + test->test_suite_name() + "-" + test->name();
        }
        for (char& c : name) {
            if (c == '/') {
                c = '_';  // parameterised tests carry a slash in their names
            }
        }
        m_dir = std::filesystem::temp_directory_path() / name;
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        std::filesystem::current_path(m_dir);
    }

    ~CEmulationDirectory()
    {
        std::error_code ignored;
        std::filesystem::current_path(m_previous, ignored);
        std::filesystem::remove_all(m_dir, ignored);
    }

    CEmulationDirectory(const CEmulationDirectory&) = delete;
    CEmulationDirectory& operator=(const CEmulationDirectory&) = delete;

    // Puts processes.txt and services.txt of a fixture folder here, over any before.
    void Use(const std::filesystem::path& fixtures) const
    {
        for (const char* file : {"processes.txt", "services.txt"}) {
            std::filesystem::copy_file(fixtures / file, m_dir / file,
                                       std::filesystem::copy_options::overwrite_existing);
        }
    }

    const std::filesystem::path& Path() const { return m_dir; }

private:
    std::filesystem::path m_previous;
    std::filesystem::path m_dir;
};
