// SPDX-License-Identifier: GPL-2.0-or-later
// The rules of the calls that the Linux system and the test double must keep alike,
// or code tested on the double fails on the machine: the size a caller states in a
// record (dwSize of the Toolhelp records, dwOSVersionInfoSize), of which at least the
// record's own is accepted, as a caller built against a later, larger record states,
// with nothing written past the record; and a text cut to the caller's buffer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <cwchar>
#include <memory>
#include <string>

#include "platform/System.h"
#include "platform/fake/FakeSystem.h"
#include "platform/linux/LinuxSystem.h"

namespace {

struct SystemCase {
    const char* name;
    std::unique_ptr<sys::CSystem> (*make)();
};

std::unique_ptr<sys::CSystem> MakeLinux()
{
    return std::make_unique<sys::CLinuxSystem>();
}

std::unique_ptr<sys::CSystem> MakeFake()
{
    auto fake = std::make_unique<sys::CFakeSystem>();
    fake->Processes().AddIdleProcess();
    fake->Processes()
        .Add(fake->Core().CurrentProcessId(), L"C:\\Program Files\\Kestrove\\kestrove.exe")
        .AddModule(L"C:\\Windows\\system32\\ntdll.dll");
    return fake;
}

// A record followed by room a larger record of a later version would use.
template <typename Record>
struct Padded {
    Record record;
    unsigned char tail[64];
};

constexpr unsigned char kUntouched = 0xA5;

template <typename Record>
Padded<Record> Prepared(DWORD statedSize)
{
    Padded<Record> padded;
    std::memset(&padded, kUntouched, sizeof(padded));
    padded.record.dwSize = statedSize;
    return padded;
}

template <typename Record>
bool TailUntouched(const Padded<Record>& padded)
{
    for (unsigned char c : padded.tail) {
        if (c != kUntouched) {
            return false;
        }
    }
    return true;
}

class BothSystems : public ::testing::TestWithParam<SystemCase> {
protected:
    BothSystems() : m_system(GetParam().make()), m_scope(*m_system) {}

    // Asks a snapshot for its first and its second record with records that state each
    // size; a refused call must say ERROR_BAD_LENGTH.
    template <typename Record, typename First, typename Next>
    void ExpectRule(HANDLE snapshot, First first, Next next)
    {
        struct Case {
            DWORD statedSize;
            bool accepted;
        } cases[] = {{sizeof(Record) - 1, false},
                     {0, false},
                     {sizeof(Record), true},
                     {sizeof(Record) + 4, true},
                     {sizeof(Padded<Record>), true}};
        for (const Case& c : cases) {
            for (bool isFirst : {true, false}) {
                // Next is asked right after an accepted First, so that it has a record to give.
                Padded<Record> start = Prepared<Record>(sizeof(Record));
                ASSERT_TRUE(first(snapshot, &start.record));
                Padded<Record> padded = Prepared<Record>(c.statedSize);
                sys::SetLastError(ERROR_SUCCESS);
                const BOOL result = isFirst ? first(snapshot, &padded.record) : next(snapshot, &padded.record);
                EXPECT_EQ(result != FALSE, c.accepted) << c.statedSize << (isFirst ? " first" : " next");
                if (c.accepted) {
                    EXPECT_EQ(padded.record.dwSize, c.statedSize) << "the caller's size is kept";
                } else {
                    EXPECT_EQ(sys::GetLastError(), ERROR_BAD_LENGTH) << c.statedSize;
                }
                EXPECT_TRUE(TailUntouched(padded)) << c.statedSize;
            }
        }
        sys::SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(first(snapshot, nullptr));
        EXPECT_EQ(sys::GetLastError(), ERROR_BAD_LENGTH);
    }

    std::unique_ptr<sys::CSystem> m_system;
    sys::CScopedSystem m_scope;
};

TEST_P(BothSystems, ProcessRecordsOfAtLeastTheirSize)
{
    HANDLE snapshot = sys::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    ASSERT_NE(snapshot, INVALID_HANDLE_VALUE);
    ExpectRule<PROCESSENTRY32W>(snapshot, sys::Process32FirstW, sys::Process32NextW);
    EXPECT_TRUE(sys::CloseHandle(snapshot));
}

TEST_P(BothSystems, ModuleRecordsOfAtLeastTheirSize)
{
    HANDLE snapshot = sys::CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, 0);
    ASSERT_NE(snapshot, INVALID_HANDLE_VALUE);
    ExpectRule<MODULEENTRY32W>(snapshot, sys::Module32FirstW, sys::Module32NextW);
    EXPECT_TRUE(sys::CloseHandle(snapshot));
}

TEST_P(BothSystems, VersionRecordsOfAtLeastTheirSize)
{
    struct Case {
        DWORD statedSize;
        bool accepted;
    } cases[] = {{sizeof(OSVERSIONINFOW) - 1, false}, {sizeof(OSVERSIONINFOW), true}, {sizeof(OSVERSIONINFOW) + 20, true}};
    for (const Case& c : cases) {
        struct {
            OSVERSIONINFOW info;
            unsigned char tail[20];
        } padded;
        std::memset(&padded, kUntouched, sizeof(padded));
        padded.info.dwOSVersionInfoSize = c.statedSize;
        EXPECT_EQ(sys::GetVersionExW(&padded.info) != FALSE, c.accepted) << c.statedSize;
        if (c.accepted) {
            EXPECT_EQ(padded.info.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
        }
        for (unsigned char b : padded.tail) {
            EXPECT_EQ(b, kUntouched);
        }
    }
}

TEST_P(BothSystems, AModuleNameIsCutToTheBufferAndTheCallSaysSo)
{
    HANDLE process = sys::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, sys::GetCurrentProcessId());
    ASSERT_NE(process, nullptr);
    wchar_t whole[MAX_PATH] = {};
    sys::SetLastError(ERROR_SUCCESS);
    const DWORD length = sys::GetModuleFileNameExW(process, nullptr, whole, MAX_PATH);
    ASSERT_GT(length, 4u);
    EXPECT_EQ(sys::GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(whole[length], L'\0');

    wchar_t cut[8];
    std::wmemset(cut, L'#', 8);
    EXPECT_EQ(sys::GetModuleFileNameExW(process, nullptr, cut, 5), 4u);
    EXPECT_EQ(sys::GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(std::wstring(cut), std::wstring(whole, 4));
    EXPECT_EQ(cut[5], L'#');
    EXPECT_TRUE(sys::CloseHandle(process));
}

INSTANTIATE_TEST_SUITE_P(LinuxAndFake, BothSystems,
                         ::testing::Values(SystemCase{"Linux", MakeLinux}, SystemCase{"Fake", MakeFake}),
                         [](const ::testing::TestParamInfo<SystemCase>& info) { return std::string(info.param.name); });

}  // namespace
