// SPDX-License-Identifier: GPL-2.0-or-later
#include "sources/windows/ServiceScan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/fake/FakeSystem.h"

namespace {

constexpr DWORD kRecordSize = sizeof(ENUM_SERVICE_STATUS_PROCESSW);

sys::ServiceRecord Service(std::wstring display, DWORD state, DWORD processId, DWORD type = SERVICE_WIN32_OWN_PROCESS,
                           DWORD flags = 0, std::wstring key = L"key")
{
    sys::ServiceRecord record;
    record.serviceName = std::move(key);
    record.displayName = std::move(display);
    record.serviceType = type;
    record.currentState = state;
    record.processId = processId;
    record.serviceFlags = flags;
    return record;
}

// Bytes one record takes in the manager's buffer, its two strings included.
DWORD Bytes(const sys::ServiceRecord& record)
{
    return static_cast<DWORD>(kRecordSize +
                              (record.serviceName.size() + record.displayName.size() + 2) * sizeof(wchar_t));
}

class ServiceScanTest : public testing::Test {
protected:
    sys::CFakeSystem m_system;
    sys::CScopedSystem m_scope{m_system};
    sys::CFakeServices& m_services = m_system.Services();
};

struct StateCase {
    DWORD state;
    bool listed;
};

TEST_F(ServiceScanTest, EveryStateButStoppedIsListed)
{
    const StateCase cases[] = {
        {SERVICE_STOPPED, false},         {SERVICE_START_PENDING, true},    {SERVICE_STOP_PENDING, true},
        {SERVICE_RUNNING, true},          {SERVICE_CONTINUE_PENDING, true}, {SERVICE_PAUSE_PENDING, true},
        {SERVICE_PAUSED, true},
    };
    std::vector<std::wstring> expected;
    for (const StateCase& c : cases) {
        const std::wstring name = L"State " + std::to_wstring(c.state);
        m_services.AddService(Service(name, c.state, 100 + c.state));
        if (c.listed) {
            expected.push_back(name);
        }
    }
    ServiceList list;
    ScanServices(list);
    std::vector<std::wstring> names;
    for (const ServiceEntry& entry : list) {
        names.push_back(entry.name);
    }
    EXPECT_EQ(names, expected);
    for (const ServiceEntry& entry : list) {
        EXPECT_EQ(entry.processId, 100 + std::stoul(entry.name.substr(6))) << entry.name.c_str();
    }
}

TEST_F(ServiceScanTest, DisplayNamesAndHostsInTheManagersOrder)
{
    m_services.AddService(Service(L"Remote Procedure Call (RPC)", SERVICE_RUNNING, 880, SERVICE_WIN32_SHARE_PROCESS,
                                  0, L"RpcSs"));
    m_services.AddService(Service(L"DCOM Server Process Launcher", SERVICE_RUNNING, 880, SERVICE_WIN32_SHARE_PROCESS,
                                  0, L"DcomLaunch"));
    // Reported with a process, yet run inside the system itself.
    m_services.AddService(Service(L"Sys Hosted", SERVICE_RUNNING, 4, SERVICE_WIN32_SHARE_PROCESS,
                                  SERVICE_RUNS_IN_SYSTEM_PROCESS, L"syshost"));
    m_services.AddService(Service(L"Kernel Filter", SERVICE_RUNNING, 0, SERVICE_KERNEL_DRIVER, 0, L"kfilt"));
    m_services.AddService(Service(L"File System Filter", SERVICE_RUNNING, 0, SERVICE_FILE_SYSTEM_DRIVER, 0, L"fsf"));
    m_services.AddService(Service(L"Own Process", SERVICE_PAUSED, 1234, SERVICE_WIN32_OWN_PROCESS, 0, L"own"));

    ServiceList list = {{L"already there", 7}};
    ScanServices(list);

    // The short name comes along for the rows that know a product by it.
    const ServiceList expected = {
        {L"already there", 7, L""},
        {L"Remote Procedure Call (RPC)", 880, L"RpcSs"},
        {L"DCOM Server Process Launcher", 880, L"DcomLaunch"},
        {L"Sys Hosted", 0, L"syshost"},
        {L"Kernel Filter", 0, L"kfilt"},
        {L"File System Filter", 0, L"fsf"},
        {L"Own Process", 1234, L"own"},
    };
    ASSERT_EQ(list.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(list[i].name, expected[i].name) << i;
        EXPECT_EQ(list[i].processId, expected[i].processId) << i;
        EXPECT_EQ(list[i].serviceName, expected[i].serviceName) << i;
    }
}

TEST_F(ServiceScanTest, TwoCallsSizedFromTheFirstThenClose)
{
    const sys::ServiceRecord a = Service(L"Alpha", SERVICE_RUNNING, 10, SERVICE_WIN32_OWN_PROCESS, 0, L"a");
    const sys::ServiceRecord b = Service(L"Beta service", SERVICE_STOPPED, 0, SERVICE_WIN32_OWN_PROCESS, 0, L"bb");
    m_services.AddService(a);
    m_services.AddService(b);

    ServiceList list;
    ScanServices(list);
    ASSERT_EQ(list.size(), 1u);

    const std::vector<std::string> calls = {"OpenSCManagerW", "EnumServicesStatusExW", "EnumServicesStatusExW",
                                            "CloseServiceHandle"};
    EXPECT_EQ(m_services.Calls(), calls);
    EXPECT_TRUE(m_services.OpenedLocalDefault());
    EXPECT_EQ(m_services.OpenedAccess(), static_cast<DWORD>(SC_MANAGER_ENUMERATE_SERVICE));
    EXPECT_EQ(m_services.OpenManagers(), 0);

    const auto& enumerations = m_services.Enumerations();
    ASSERT_EQ(enumerations.size(), 2u);
    for (const auto& call : enumerations) {
        EXPECT_EQ(call.infoLevel, SC_ENUM_PROCESS_INFO);
        EXPECT_EQ(call.serviceType, 0x33u);
        EXPECT_EQ(call.serviceState, static_cast<DWORD>(SERVICE_STATE_ALL));
        EXPECT_EQ(call.resumeHandle, 0u);
        EXPECT_FALSE(call.groupGiven);
    }
    EXPECT_EQ(enumerations[0].bufferSize, kRecordSize);
    // Stopped services count toward the size too: the manager lists every state.
    EXPECT_EQ(enumerations[1].bufferSize, Bytes(a) + Bytes(b) + kRecordSize);
}

TEST_F(ServiceScanTest, SecondCallShortAgainKeepsWhatFittedWithoutAThirdCall)
{
    m_services.AddService(Service(L"First", SERVICE_RUNNING, 11));
    m_services.AddService(Service(L"Second", SERVICE_RUNNING, 12));
    // Installed between the two calls, with a name long enough to overflow the spare
    // record's room.
    m_services.AddServiceAfterCall(1, Service(L"Installed in between", SERVICE_RUNNING, 13));

    ServiceList list;
    ScanServices(list);

    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, L"First");
    EXPECT_EQ(list[1].name, L"Second");
    EXPECT_EQ(m_services.Enumerations().size(), 2u);
    EXPECT_EQ(m_services.OpenManagers(), 0);
}

TEST_F(ServiceScanTest, EnumerationFailingOutrightStillMakesTheSecondCall)
{
    m_services.AddService(Service(L"Hidden", SERVICE_RUNNING, 11));
    m_services.FailEnumeration(ERROR_ACCESS_DENIED);

    ServiceList list = {{L"kept", 3}};
    ScanServices(list);

    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, L"kept");
    ASSERT_EQ(m_services.Enumerations().size(), 2u);
    EXPECT_EQ(m_services.Enumerations()[1].bufferSize, kRecordSize);
    EXPECT_EQ(m_services.OpenManagers(), 0);
}

TEST_F(ServiceScanTest, NoServicesAtAllNeedsOneCall)
{
    m_system.SetLastError(ERROR_SUCCESS);
    ServiceList list;
    ScanServices(list);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(m_services.Enumerations().size(), 1u);
    EXPECT_EQ(m_services.OpenManagers(), 0);
}

TEST_F(ServiceScanTest, NoAccessToTheManagerLeavesTheListAsItWas)
{
    m_services.AddService(Service(L"Unseen", SERVICE_RUNNING, 11));
    m_services.DenyManager(ERROR_ACCESS_DENIED);

    ServiceList list = {{L"kept", 3}};
    ScanServices(list);

    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, L"kept");
    EXPECT_EQ(m_services.Calls(), std::vector<std::string>{"OpenSCManagerW"});
}

// A system that reports more records than its buffer holds, with a display name
// pointing outside the buffer: the scan reads neither.
class CLyingServices : public sys::CFakeSystem {
public:
    BOOL EnumServicesStatusExW(SC_HANDLE, SC_ENUM_TYPE, DWORD, DWORD, BYTE* services, DWORD bufferSize,
                               LPDWORD bytesNeeded, LPDWORD servicesReturned, LPDWORD, LPCWSTR) override
    {
        ++m_calls;
        if (m_calls == 1) {
            *bytesNeeded = kRecordSize;
            *servicesReturned = 0;
            SetLastError(ERROR_MORE_DATA);
            return FALSE;
        }
        ENUM_SERVICE_STATUS_PROCESSW record{};
        record.lpServiceName = m_outside;
        record.lpDisplayName = m_outside;
        record.ServiceStatusProcess.dwCurrentState = SERVICE_RUNNING;
        record.ServiceStatusProcess.dwProcessId = 9;
        for (DWORD at = 0; at + kRecordSize <= bufferSize; at += kRecordSize) {
            std::memcpy(services + at, &record, sizeof(record));
        }
        *servicesReturned = 1000;
        return TRUE;
    }

    int m_calls = 0;
    wchar_t m_outside[8] = L"outside";
};

TEST(ServiceScanUntrusted, CountAndNamesAreBoundedByTheBuffer)
{
    CLyingServices system;
    sys::CScopedSystem scope(system);
    system.Services().AddService(Service(L"any", SERVICE_RUNNING, 1));  // lets the open succeed

    ServiceList list;
    ScanServices(list);

    // The second buffer holds two records (needed + one).
    ASSERT_EQ(list.size(), 2u);
    for (const ServiceEntry& entry : list) {
        EXPECT_EQ(entry.name, L"");
        EXPECT_EQ(entry.processId, 9u);
    }
}

}  // namespace
