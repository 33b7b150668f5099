// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Kestrove.h"

namespace {

using Process = CKestrove::CProcessEntry;
using Module = CKestrove::CModuleEntry;

// A default-built record must start empty: blank fixed-size texts, a null command-line pointer,
// and zero ids, times and sizes.
TEST(Records, FreshProcessRecordIsEmpty)
{
    Process record;
    EXPECT_EQ(record.fileName[0], L'\0');
    EXPECT_EQ(record.accountName[0], L'\0');
    EXPECT_EQ(record.commandLine, nullptr);
    EXPECT_EQ(record.processId, 0u);
    EXPECT_EQ(record.parentProcessId, 0u);
    EXPECT_TRUE(record.companyName.empty());
    EXPECT_TRUE(record.fileDescription.empty());
    for (const FILETIME* time : {&record.userTime, &record.kernelTime, &record.creationTime, &record.exitTime}) {
        EXPECT_EQ(time->dwLowDateTime, 0u);
        EXPECT_EQ(time->dwHighDateTime, 0u);
    }
    EXPECT_EQ(record.peakWorkingSetSize, 0u);
    EXPECT_EQ(record.workingSetSize, 0u);
    EXPECT_TRUE(record.modules.empty());
}

TEST(Records, LongTextsAreCutTo255Characters)
{
    struct Case {
        std::size_t length;
        std::size_t kept;
    };
    // The lengths sit around the 255-character limit: below it, at it, one past it and far past
    // it.
    for (const Case& c : {Case{0, 0}, Case{254, 254}, Case{255, 255}, Case{256, 255}, Case{300, 255}}) {
        std::wstring path(c.length, L'x');
        for (std::size_t i = 0; i < c.length; ++i) {
            // A repeating alphabet instead of one letter, so a cut at the wrong place changes the
            // compared text.
            path[i] = static_cast<wchar_t>(L'a' + i % 26);
        }
        Process record;
        CKestrove::CopyText(record.fileName, path);
        EXPECT_EQ(CKestrove::TextOf(record.fileName), path.substr(0, c.kept)) << c.length;
        // The terminator sits right after the kept characters, even when the source was longer.
        EXPECT_EQ(record.fileName[c.kept], L'\0') << c.length;
    }
}

TEST(Records, TextOfAnUnterminatedBufferStopsAtItsEnd)
{
    Module module;
    for (wchar_t& c : module.fileName) {
        c = L'z';
    }
    // A buffer with no terminator is read only up to its capacity, never past its end.
    EXPECT_EQ(CKestrove::TextOf(module.fileName).size(), CKestrove::kTextCapacity);
    // Copying such an entry still yields a terminated name of 255 characters.
    const Module copy(module);
    // The copy keeps 255 characters and ends with a terminator.
    EXPECT_EQ(CKestrove::TextOf(copy.fileName), std::wstring(255, L'z'));
}

// push_back stores a copy: changing the scratch entry afterwards must leave the stored entry as it
// was.
TEST(Records, AppendedModuleIsIndependentOfItsSource)
{
    std::vector<Module> list;
    {
        Module scratch;
        CKestrove::CopyText(scratch.fileName, L"C:\\Windows\\system32\\ntdll.dll");
        scratch.companyName = L"Microsoft Corporation";
        scratch.fileDescription = L"NT Layer DLL";
        list.push_back(scratch);

        CKestrove::CopyText(scratch.fileName, L"C:\\other.dll");
        scratch.companyName = L"Other";
        scratch.fileDescription.clear();
    }
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(CKestrove::TextOf(list[0].fileName), L"C:\\Windows\\system32\\ntdll.dll");
    EXPECT_EQ(list[0].companyName, L"Microsoft Corporation");
    EXPECT_EQ(list[0].fileDescription, L"NT Layer DLL");
}

TEST(Records, AssignmentCopiesIntoTheExistingEntry)
{
    Module source;
    CKestrove::CopyText(source.fileName, L"C:\\a.dll");
    source.companyName = L"A";
    Module target;
    CKestrove::CopyText(target.fileName, L"C:\\a much longer previous name.dll");
    target.fileDescription = L"old";
    // Assignment replaces the longer old name entirely and empties the description, because the
    // source's description is empty.
    target = source;
    EXPECT_EQ(CKestrove::TextOf(target.fileName), L"C:\\a.dll");
    EXPECT_EQ(target.companyName, L"A");
    EXPECT_TRUE(target.fileDescription.empty());
    CKestrove::CopyText(source.fileName, L"C:\\b.dll");
    // The target holds its own text, so a later change to the source does not reach it.
    EXPECT_EQ(CKestrove::TextOf(target.fileName), L"C:\\a.dll");
}

TEST(Records, ModuleListSurvivesGrowth)
{
    Process record;
    Module scratch;
    // 300 appends make the vector grow several times, so entries are moved or copied, and each
    // name must come through intact.
    for (int i = 0; i < 300; ++i) {
        CKestrove::CopyText(scratch.fileName, L"C:\\m" + std::to_wstring(i) + L".dll");
        record.modules.push_back(scratch);
    }
    for (int i = 0; i < 300; ++i) {
        EXPECT_EQ(CKestrove::TextOf(record.modules[static_cast<std::size_t>(i)].fileName),
                  L"C:\\m" + std::to_wstring(i) + L".dll");
    }
}

}  // namespace
