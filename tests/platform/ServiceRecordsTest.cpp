// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ServiceCalls.h"

namespace {

// This is the size of one fixed record. The buffer holds the records back to back, with their
// strings after them.
constexpr DWORD kRecordSize = sizeof(ENUM_SERVICE_STATUS_PROCESSW);

sys::ServiceRecord Service(std::wstring key, std::wstring display, DWORD state, DWORD processId,
                           DWORD type = SERVICE_WIN32_OWN_PROCESS)
{
    sys::ServiceRecord record;
    record.serviceName = std::move(key);
    record.displayName = std::move(display);
    record.currentState = state;
    record.processId = processId;
    record.serviceType = type;
    return record;
}

// Computes the bytes one record takes: the fixed part plus both names, each with its terminator.
// For "ext4" this is kRecordSize + (4 + 4 + 2) * sizeof(wchar_t).
DWORD Bytes(const sys::ServiceRecord& record)
{
    return static_cast<DWORD>(kRecordSize +
                              (record.serviceName.size() + record.displayName.size() + 2) * sizeof(wchar_t));
}

ENUM_SERVICE_STATUS_PROCESSW RecordAt(const std::vector<BYTE>& buffer, std::size_t index)
{
    ENUM_SERVICE_STATUS_PROCESSW record;
    // The record is copied out with memcpy, so it is read without relying on the byte buffer's
    // alignment.
    std::memcpy(&record, buffer.data() + index * kRecordSize, kRecordSize);
    return record;
}

// The text a record points at must lie wholly inside the buffer, behind the records.
void ExpectTextInBuffer(const std::vector<BYTE>& buffer, DWORD records, LPCWSTR text, const std::wstring& expected)
{
    const auto begin = reinterpret_cast<std::uintptr_t>(buffer.data());
    const auto at = reinterpret_cast<std::uintptr_t>(text);
    // The text must start after the last record and, terminator included, end inside the buffer.
    ASSERT_GE(at, begin + records * kRecordSize);
    ASSERT_LE(at + (expected.size() + 1) * sizeof(wchar_t), begin + buffer.size());
    EXPECT_EQ(std::wstring(text), expected);
}

// The three records differ in state and type; cron and the kernel driver have process id 0.
const std::vector<sys::ServiceRecord> kRecords = {
    Service(L"ssh.service", L"OpenBSD Secure Shell server", SERVICE_RUNNING, 812),
    Service(L"cron.service", L"Regular background program processing daemon", SERVICE_START_PENDING, 0),
    Service(L"ext4", L"ext4", SERVICE_RUNNING, 0, SERVICE_KERNEL_DRIVER),
};

TEST(ServiceRecords, RecordsFirstThenTheirStrings)
{
    DWORD total = 0;
    for (const auto& record : kRecords) {
        total += Bytes(record);
    }
    // A buffer of exactly the sum of the records' sizes holds all three records.
    std::vector<BYTE> buffer(total);
    DWORD needed = 99;
    DWORD returned = 0;
    DWORD resume = 0;
    ASSERT_EQ(sys::WriteServiceRecords(kRecords, buffer.data(), total, &needed, &returned, &resume),
              static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_EQ(returned, 3u);
    // needed 0 and resume 0 mean nothing remains after a complete answer.
    EXPECT_EQ(needed, 0u);
    EXPECT_EQ(resume, 0u);
    for (DWORD i = 0; i < returned; ++i) {
        const ENUM_SERVICE_STATUS_PROCESSW record = RecordAt(buffer, i);
        ExpectTextInBuffer(buffer, returned, record.lpServiceName, kRecords[i].serviceName);
        ExpectTextInBuffer(buffer, returned, record.lpDisplayName, kRecords[i].displayName);
        EXPECT_EQ(record.ServiceStatusProcess.dwCurrentState, kRecords[i].currentState);
        EXPECT_EQ(record.ServiceStatusProcess.dwProcessId, kRecords[i].processId);
        EXPECT_EQ(record.ServiceStatusProcess.dwServiceType, kRecords[i].serviceType);
        EXPECT_EQ(record.ServiceStatusProcess.dwServiceFlags, 0u);
    }
}

struct ShortCase {
    DWORD size;               // buffer size given
    DWORD expectedReturned;   // whole records that fit
};

TEST(ServiceRecords, ShortBufferReturnsWholeRecordsAndTheBytesStillNeeded)
{
    const DWORD first = Bytes(kRecords[0]);
    const DWORD second = Bytes(kRecords[1]);
    const DWORD third = Bytes(kRecords[2]);
    // kRecordSize alone fits no record, because its strings do not fit. One byte short of a
    // record's total keeps that record out.
    const ShortCase cases[] = {
        {0, 0},
        {kRecordSize, 0},  // room for a record but not for its strings
        {first - 1, 0},
        {first, 1},
        {first + second - 1, 1},
        {first + second, 2},
        {first + second + third - 1, 2},
    };
    for (const ShortCase& c : cases) {
        // The vector gets one extra byte, so buffer.data() is not null even when c.size is 0.
        std::vector<BYTE> buffer(c.size + 1);
        DWORD needed = 0;
        DWORD returned = 99;
        DWORD resume = 0;
        EXPECT_EQ(sys::WriteServiceRecords(kRecords, buffer.data(), c.size, &needed, &returned, &resume),
                  static_cast<DWORD>(ERROR_MORE_DATA))
            << c.size;
        EXPECT_EQ(returned, c.expectedReturned) << c.size;
        // resume is set to the index of the first record not returned, so a later call can start
        // from there.
        EXPECT_EQ(resume, c.expectedReturned) << c.size;
        DWORD rest = 0;
        for (std::size_t i = c.expectedReturned; i < kRecords.size(); ++i) {
            rest += Bytes(kRecords[i]);
        }
        // needed counts only the records still to come; for a size of first, it is second plus
        // third.
        EXPECT_EQ(needed, rest) << c.size;
    }
}

TEST(ServiceRecords, ResumeHandleContinuesWhereTheLastCallStopped)
{
    DWORD resume = 0;
    DWORD needed = 0;
    DWORD returned = 0;
    // small holds only the first record. resume becomes 1, and needed becomes the bytes of the
    // other two records, which the second call is given exactly.
    std::vector<BYTE> small(Bytes(kRecords[0]));
    ASSERT_EQ(sys::WriteServiceRecords(kRecords, small.data(), static_cast<DWORD>(small.size()), &needed, &returned,
                                       &resume),
              static_cast<DWORD>(ERROR_MORE_DATA));
    ASSERT_EQ(resume, 1u);

    std::vector<BYTE> rest(needed);
    ASSERT_EQ(sys::WriteServiceRecords(kRecords, rest.data(), needed, &needed, &returned, &resume),
              static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_EQ(returned, 2u);
    EXPECT_EQ(std::wstring(RecordAt(rest, 0).lpServiceName), L"cron.service");
    EXPECT_EQ(std::wstring(RecordAt(rest, 1).lpServiceName), L"ext4");
    // A call that reaches the end of the list sets resume back to 0.
    EXPECT_EQ(resume, 0u);
}

TEST(ServiceRecords, BadArgumentsAreRefused)
{
    DWORD needed = 0;
    DWORD returned = 0;
    DWORD resume = 7;  // beyond the three records
    std::vector<BYTE> buffer(4096);
    // A resume index past the list, a null buffer and a null needed pointer are each refused with
    // ERROR_INVALID_PARAMETER.
    EXPECT_EQ(sys::WriteServiceRecords(kRecords, buffer.data(), 4096, &needed, &returned, &resume),
              static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(sys::WriteServiceRecords(kRecords, nullptr, 4096, &needed, &returned, nullptr),
              static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(sys::WriteServiceRecords(kRecords, buffer.data(), 4096, nullptr, &returned, nullptr),
              static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(ServiceRecords, ConfigFitsExactlyOrAsksForItsSize)
{
    sys::ServiceRecord record = Service(L"WinDefend", L"Microsoft Defender Antivirus Service", SERVICE_RUNNING, 3120);
    record.startType = SERVICE_AUTO_START;
    record.binaryPath = L"\"C:\\ProgramData\\Microsoft\\Windows Defender\\MsMpEng.exe\"";
    DWORD needed = 0;
    // The call without a buffer only reports the size, which must exceed the fixed structure
    // because the strings follow it.
    ASSERT_EQ(sys::WriteServiceConfig(record, nullptr, 0, &needed), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    ASSERT_GT(needed, sizeof(QUERY_SERVICE_CONFIGW));

    std::vector<BYTE> buffer(needed);
    DWORD again = 0;
    // One byte short still fails, and the call reports the same size again.
    EXPECT_EQ(sys::WriteServiceConfig(record, buffer.data(), needed - 1, &again),
              static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(again, needed);
    ASSERT_EQ(sys::WriteServiceConfig(record, buffer.data(), needed, &again), static_cast<DWORD>(ERROR_SUCCESS));
    QUERY_SERVICE_CONFIGW config;
    std::memcpy(&config, buffer.data(), sizeof(config));
    EXPECT_EQ(config.dwStartType, static_cast<DWORD>(SERVICE_AUTO_START));
    EXPECT_EQ(config.dwServiceType, static_cast<DWORD>(SERVICE_WIN32_OWN_PROCESS));
    // A record count of 0 is passed, so the strings only need to lie within the buffer.
    ExpectTextInBuffer(buffer, 0, config.lpBinaryPathName, record.binaryPath);
    ExpectTextInBuffer(buffer, 0, config.lpDisplayName, record.displayName);
    // The record sets no start name, and the config reports LocalSystem.
    ExpectTextInBuffer(buffer, 0, config.lpServiceStartName, L"LocalSystem");
}

struct FilterCase {
    DWORD type;
    DWORD state;
    DWORD filterType;
    DWORD filterState;
    bool matches;
};

TEST(ServiceRecords, FiltersByTypeAndState)
{
    // A type matches when the filter shares a bit with the service type. In these cases,
    // SERVICE_ACTIVE accepts running but not stopped, and SERVICE_INACTIVE accepts stopped but not
    // paused.
    const FilterCase cases[] = {
        {SERVICE_WIN32_OWN_PROCESS, SERVICE_RUNNING, SERVICE_WIN32, SERVICE_STATE_ALL, true},
        {SERVICE_WIN32_SHARE_PROCESS, SERVICE_STOPPED, SERVICE_WIN32, SERVICE_STATE_ALL, true},
        {SERVICE_KERNEL_DRIVER, SERVICE_RUNNING, SERVICE_WIN32, SERVICE_STATE_ALL, false},
        {SERVICE_KERNEL_DRIVER, SERVICE_RUNNING, SERVICE_WIN32 | SERVICE_KERNEL_DRIVER, SERVICE_ACTIVE, true},
        {SERVICE_FILE_SYSTEM_DRIVER, SERVICE_RUNNING, SERVICE_KERNEL_DRIVER, SERVICE_STATE_ALL, false},
        {SERVICE_WIN32_OWN_PROCESS, SERVICE_STOPPED, SERVICE_WIN32, SERVICE_ACTIVE, false},
        {SERVICE_WIN32_OWN_PROCESS, SERVICE_PAUSED, SERVICE_WIN32, SERVICE_INACTIVE, false},
        {SERVICE_WIN32_OWN_PROCESS, SERVICE_STOPPED, SERVICE_WIN32, SERVICE_INACTIVE, true},
    };
    for (const FilterCase& c : cases) {
        sys::ServiceRecord record = Service(L"k", L"d", c.state, 0, c.type);
        EXPECT_EQ(sys::ServiceRecordMatches(record, c.filterType, c.filterState), c.matches)
            << c.type << " " << c.state << " " << c.filterType << " " << c.filterState;
    }
}

}  // namespace
