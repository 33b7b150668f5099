// SPDX-License-Identifier: GPL-2.0-or-later
// A private D-Bus daemon for one test, and a stand-in for systemd on it that answers
// the manager's ListUnits, the services' MainPID and the units' UnitFileState as a real
// one would.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

struct sd_bus;
struct sd_bus_slot;

namespace testing_services {

class CPrivateBus {
public:
    CPrivateBus();
    ~CPrivateBus();
    CPrivateBus(const CPrivateBus&) = delete;
    CPrivateBus& operator=(const CPrivateBus&) = delete;

    // The bus address, or empty when the daemon could not start (Failure says why).
    const std::string& Address() const { return m_address; }
    const std::string& Failure() const { return m_failure; }

private:
    pid_t m_daemon = -1;
    std::string m_directory;
    std::string m_address;
    std::string m_failure;
};

class CSystemdStandIn {
public:
    struct Unit {
        std::string name;
        std::string description;
        std::string loadState;
        std::string activeState;
        std::uint32_t mainPid = 0;
        bool exported = true;  // whether the unit object answers at its path
        std::string unitFileState{};
    };

    CSystemdStandIn(const std::string& address, std::vector<Unit> units);
    ~CSystemdStandIn();
    CSystemdStandIn(const CSystemdStandIn&) = delete;
    CSystemdStandIn& operator=(const CSystemdStandIn&) = delete;

    // Whether it owns systemd's name on the bus and answers.
    bool Ready() const { return m_ready; }
    int ListUnitsCalls() const { return m_listUnitsCalls; }
    int MainPidReads() const { return m_mainPidReads; }

    // For the bus callbacks.
    const std::vector<Unit>& Units() const { return m_units; }
    const std::string& PathOf(std::size_t index) const { return m_paths[index]; }
    void CountListUnits() { ++m_listUnitsCalls; }
    void CountMainPidRead() { ++m_mainPidReads; }

private:
    void Serve();

    std::vector<Unit> m_units;
    std::vector<std::string> m_paths;
    sd_bus* m_bus = nullptr;
    std::vector<sd_bus_slot*> m_slots;
    bool m_ready = false;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_listUnitsCalls{0};
    std::atomic<int> m_mainPidReads{0};
    std::thread m_thread;
};

}  // namespace testing_services
