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

// Size of one fixed record without its strings. The scan's first enumeration buffer and the spare
// room added to the second are both measured in it.
constexpr DWORD kRecordSize = sizeof(ENUM_SERVICE_STATUS_PROCESSW);

// Defaults give an own-process service with no flags and the short name "key". Several services
// may share that name, and the state test shows all of them are still listed.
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
    // Each string counts its terminating null, hence the + 2. For "Alpha" with key "a" that is 5 +
    // 1 + 2 = 8 wchar_t on top of kRecordSize.
    return static_cast<DWORD>(kRecordSize +
                              (record.serviceName.size() + record.displayName.size() + 2) * sizeof(wchar_t));
}

// Same member-order dependency as the firewall fixture: m_scope and m_services both need m_system
// built first.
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

// Stopped services are kept too, so that a product installed but not running can be
// told; the report lists only the others.
TEST_F(ServiceScanTest, EveryStateIsKeptStoppedOnesToo)
{
    // All seven states are marked listed, so expected ends up holding every name in insertion
    // order.
    const StateCase cases[] = {
        {SERVICE_STOPPED, true},         {SERVICE_START_PENDING, true},    {SERVICE_STOP_PENDING, true},
        {SERVICE_RUNNING, true},          {SERVICE_CONTINUE_PENDING, true}, {SERVICE_PAUSE_PENDING, true},
        {SERVICE_PAUSED, true},
    };
    std::vector<std::wstring> expected;
    for (const StateCase& c : cases) {
        // "State " is six characters, which lets substr(6) at 432 recover the number.
        // SERVICE_RUNNING, which is 4, becomes "State 4" with process 104.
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

    // The scan appends to the list: the entry already present stays first, with its empty short
    // name.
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
    // Sys Hosted is reported with process 4 but listed with 0 because of
    // SERVICE_RUNS_IN_SYSTEM_PROCESS, and both drivers keep 0. The two services sharing process
    // 880 each keep it, and the paused own-process service keeps 1234.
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
    // The manager is opened once with only SC_MANAGER_ENUMERATE_SERVICE, enumerated twice and
    // closed, so no manager handle is left open afterwards.
    ScanServices(list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].state, ServiceState::Stopped);

    const std::vector<std::string> calls = {"OpenSCManagerW", "EnumServicesStatusExW", "EnumServicesStatusExW",
                                            "CloseServiceHandle"};
    EXPECT_EQ(m_services.Calls(), calls);
    EXPECT_TRUE(m_services.OpenedLocalDefault());
    EXPECT_EQ(m_services.OpenedAccess(), static_cast<DWORD>(SC_MANAGER_ENUMERATE_SERVICE));
    EXPECT_EQ(m_services.OpenManagers(), 0);

    const auto& enumerations = m_services.Enumerations();
    ASSERT_EQ(enumerations.size(), 2u);
    // Both calls use the same filters: process info, a fixed type mask, every state, resume handle
    // 0 and no group.
    for (const auto& call : enumerations) {
        EXPECT_EQ(call.infoLevel, SC_ENUM_PROCESS_INFO);
        EXPECT_EQ(call.serviceType, 0x33u);
        EXPECT_EQ(call.serviceState, static_cast<DWORD>(SERVICE_STATE_ALL));
        EXPECT_EQ(call.resumeHandle, 0u);
        EXPECT_FALSE(call.groupGiven);
    }
    // The first call offers room for one bare record. The second offers what the first said was
    // needed plus one spare record: Alpha adds 8 wchar_t and Beta ("bb" and "Beta service") adds
    // 16, giving 3 * kRecordSize plus 24 wchar_t.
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
    // The first enumeration fails with access denied instead of reporting more data. The second
    // call is still made, offering only the spare record because nothing was reported needed. It
    // adds nothing, and the existing entry survives.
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
    // The last error is cleared before the scan.
    m_system.SetLastError(ERROR_SUCCESS);
    ServiceList list;
    ScanServices(list);
    EXPECT_TRUE(list.empty());
    // With no services, the first call with one record's room succeeds and returns nothing, so no
    // second call follows.
    EXPECT_EQ(m_services.Enumerations().size(), 1u);
    EXPECT_EQ(m_services.OpenManagers(), 0);
}

TEST_F(ServiceScanTest, NoAccessToTheManagerLeavesTheListAsItWas)
{
    m_services.AddService(Service(L"Unseen", SERVICE_RUNNING, 11));
    // When OpenSCManagerW fails, nothing else is called, not even CloseServiceHandle, and the list
    // keeps only what it held.
    m_services.DenyManager(ERROR_ACCESS_DENIED);

    ServiceList list = {{L"kept", 3}};
    ScanServices(list);

    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, L"kept");
    EXPECT_EQ(m_services.Calls(), std::vector<std::string>{"OpenSCManagerW"});
}

struct FactsCase {
    const char* what;
    DWORD type;
    DWORD state;
    DWORD start;
    ServiceState expectedState;
    StartType expectedStart;
    bool driver;
};

TEST_F(ServiceScanTest, StateStartTypeAndDriverComeFromTheManager)
{
    // Both pending-start states map to Starting, and both pause states map to Paused. A state of
    // 99 and a start type of 7 fall to Unknown. Only the two driver types set driver.
    const FactsCase cases[] = {
        {"running, automatic", SERVICE_WIN32_OWN_PROCESS, SERVICE_RUNNING, SERVICE_AUTO_START, ServiceState::Running,
         StartType::Automatic, false},
        {"start pending, manual", SERVICE_WIN32_SHARE_PROCESS, SERVICE_START_PENDING, SERVICE_DEMAND_START,
         ServiceState::Starting, StartType::Manual, false},
        {"continue pending", SERVICE_WIN32_OWN_PROCESS, SERVICE_CONTINUE_PENDING, SERVICE_AUTO_START,
         ServiceState::Starting, StartType::Automatic, false},
        {"stop pending, disabled", SERVICE_WIN32_OWN_PROCESS, SERVICE_STOP_PENDING, SERVICE_DISABLED,
         ServiceState::Stopping, StartType::Disabled, false},
        {"pause pending", SERVICE_WIN32_OWN_PROCESS, SERVICE_PAUSE_PENDING, SERVICE_DEMAND_START, ServiceState::Paused,
         StartType::Manual, false},
        {"paused", SERVICE_WIN32_OWN_PROCESS, SERVICE_PAUSED, SERVICE_DEMAND_START, ServiceState::Paused,
         StartType::Manual, false},
        {"a state Windows never gives", SERVICE_WIN32_OWN_PROCESS, 99, 7, ServiceState::Unknown, StartType::Unknown,
         false},
        {"kernel driver, boot", SERVICE_KERNEL_DRIVER, SERVICE_RUNNING, SERVICE_BOOT_START, ServiceState::Running,
         StartType::Boot, true},
        {"file-system driver, system", SERVICE_FILE_SYSTEM_DRIVER, SERVICE_RUNNING, SERVICE_SYSTEM_START,
         ServiceState::Running, StartType::System, true},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Each service gets its own short name and binary path so that its configuration is read
        // separately. Index i in cases stays index i in the list because the scan keeps the
        // manager's order.
        sys::ServiceRecord record = Service(L"Service " + std::to_wstring(i), cases[i].state, 0, cases[i].type, 0,
                                            L"svc" + std::to_wstring(i));
        record.startType = cases[i].start;
        record.binaryPath = L"C:\\Windows\\system32\\svc" + std::to_wstring(i) + L".exe";
        m_services.AddService(record);
    }
    ServiceList list;
    ScanServices(list);
    ASSERT_EQ(list.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(list[i].state, cases[i].expectedState);
        EXPECT_EQ(list[i].startType, cases[i].expectedStart);
        EXPECT_EQ(list[i].driver, cases[i].driver);
    }
}

TEST_F(ServiceScanTest, StartTypeReadWithTwoCallsOnAServiceHandleThatIsClosed)
{
    sys::ServiceRecord record = Service(L"Alpha", SERVICE_RUNNING, 10, SERVICE_WIN32_OWN_PROCESS, 0, L"alpha");
    record.startType = SERVICE_AUTO_START;
    record.binaryPath = L"C:\\Program Files\\Alpha\\alpha.exe -service";
    m_services.AddService(record);
    DWORD configSize = 0;
    // Measures, through the fake's writer given no buffer, the size this record's configuration
    // needs. The scan's second config query must offer at least that much.
    ASSERT_EQ(sys::WriteServiceConfig(record, nullptr, 0, &configSize), ERROR_INSUFFICIENT_BUFFER);

    ServiceList list;
    ScanServices(list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].startType, StartType::Automatic);

    // One service handle is opened, by short name, with only SERVICE_QUERY_CONFIG. The first
    // config query offers 0 bytes to learn the size, the second offers enough, and the handle is
    // closed afterwards.
    const auto& handles = m_services.ServiceHandles();
    ASSERT_EQ(handles.size(), 1u);
    EXPECT_EQ(handles[0].serviceName, L"alpha");
    EXPECT_EQ(handles[0].access, static_cast<DWORD>(SERVICE_QUERY_CONFIG));
    ASSERT_EQ(handles[0].configBufferSizes.size(), 2u);
    EXPECT_EQ(handles[0].configBufferSizes[0], 0u);
    EXPECT_GE(handles[0].configBufferSizes[1], configSize);
    EXPECT_EQ(m_services.OpenServices(), 0);
    EXPECT_EQ(m_services.OpenManagers(), 0);
}

TEST_F(ServiceScanTest, ServiceWhoseConfigCannotBeReadIsListedWithUnknownStartType)
{
    sys::ServiceRecord denied = Service(L"Guarded", SERVICE_RUNNING, 20, SERVICE_WIN32_OWN_PROCESS, 0, L"guarded");
    denied.startType = SERVICE_AUTO_START;
    sys::ServiceRecord grown = Service(L"Reconfigured", SERVICE_RUNNING, 21, SERVICE_WIN32_OWN_PROCESS, 0, L"grown");
    grown.startType = SERVICE_AUTO_START;
    sys::ServiceRecord fine = Service(L"Plain", SERVICE_RUNNING, 22, SERVICE_WIN32_OWN_PROCESS, 0, L"plain");
    fine.startType = SERVICE_DISABLED;
    m_services.AddService(denied);
    m_services.AddService(grown);
    m_services.AddService(fine);
    // If the service cannot be opened, its start type is Unknown, but its state and process id
    // still come from the enumeration.
    m_services.DenyService(L"guarded", ERROR_ACCESS_DENIED);
    // Longer than the rounding of the buffer to whole structures can absorb.
    m_services.GrowConfigAfterFirstQuery(L"grown", 200);

    ServiceList list;
    ScanServices(list);
    // The grown configuration no longer fits the second buffer, so that start type is also
    // Unknown. The third service is still read as Disabled, so one failure does not stop the
    // others.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].name, L"Guarded");
    EXPECT_EQ(list[0].state, ServiceState::Running);
    EXPECT_EQ(list[0].startType, StartType::Unknown);
    EXPECT_EQ(list[0].processId, 20u);
    EXPECT_EQ(list[1].startType, StartType::Unknown);
    EXPECT_EQ(list[2].startType, StartType::Disabled);
    EXPECT_EQ(m_services.OpenServices(), 0);
}

// A manager that answers the size question with a size beyond reason, or with none.
class CConfigSizeServices : public sys::CFakeSystem {
public:
    explicit CConfigSizeServices(DWORD claimed) : m_claimed(claimed) {}
    // Always claims m_claimed bytes, fails with ERROR_INSUFFICIENT_BUFFER, and counts each call in
    // m_calls.
    BOOL QueryServiceConfigW(SC_HANDLE, LPQUERY_SERVICE_CONFIGW, DWORD, LPDWORD bytesNeeded) override
    {
        ++m_calls;
        *bytesNeeded = m_claimed;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    DWORD m_claimed;
    int m_calls = 0;
};

TEST(ServiceScanUntrusted, ConfigSizeBeyondReasonOrTooSmallIsNotAllocated)
{
    // Near 4 GiB, zero, and one byte less than the fixed structure are each rejected after the
    // first query: no second query, start type Unknown, and the service handle is still closed.
    const DWORD claims[] = {0xFFFFFFF0u, 0u, static_cast<DWORD>(sizeof(QUERY_SERVICE_CONFIGW) - 1)};
    for (const DWORD claimed : claims) {
        SCOPED_TRACE(claimed);
        CConfigSizeServices system(claimed);
        sys::CScopedSystem scope(system);
        system.Services().AddService(Service(L"any", SERVICE_RUNNING, 1));
        ServiceList list;
        ScanServices(list);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].startType, StartType::Unknown);
        EXPECT_EQ(system.m_calls, 1);
        EXPECT_EQ(system.Services().OpenServices(), 0);
    }
}

// A system that reports more records than its buffer holds, with a display name
// pointing outside the buffer: the scan reads neither.
class CLyingServices : public sys::CFakeSystem {
public:
    BOOL EnumServicesStatusExW(SC_HANDLE, SC_ENUM_TYPE, DWORD, DWORD, BYTE* services, DWORD bufferSize,
                               LPDWORD bytesNeeded, LPDWORD servicesReturned, LPDWORD, LPCWSTR) override
    {
        ++m_calls;
        // The first call asks for exactly one bare record and reports ERROR_MORE_DATA. That makes
        // the second buffer two records: the need plus the spare.
        if (m_calls == 1) {
            *bytesNeeded = kRecordSize;
            *servicesReturned = 0;
            SetLastError(ERROR_MORE_DATA);
            return FALSE;
        }
        // Both name pointers aim at m_outside, which lies in this object rather than in the
        // caller's buffer.
        ENUM_SERVICE_STATUS_PROCESSW record{};
        record.lpServiceName = m_outside;
        record.lpDisplayName = m_outside;
        record.ServiceStatusProcess.dwCurrentState = SERVICE_RUNNING;
        record.ServiceStatusProcess.dwProcessId = 9;
        // Fills only whole record slots: the bound stops before a partial record at the end.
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
    // Names that point outside the buffer are read as empty, while the fixed fields such as the
    // process id are still taken.
    for (const ServiceEntry& entry : list) {
        EXPECT_EQ(entry.name, L"");
        EXPECT_EQ(entry.processId, 9u);
    }
}

}  // namespace
