// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/sources/linux/ServicesBusStandIn.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>

// Passed to posix_spawnp so the daemon inherits this process's environment.
extern char** environ;

namespace testing_services {

namespace {

// Reads one line from fd, waiting at most timeoutMs in all.
std::string ReadLine(int fd, int timeoutMs)
{
    // Reads chunks until one holds a line feed. A poll timeout, a poll error, end of file or a
    // read error each return an empty string, which the caller takes as failure.
    std::string line;
    while (line.find('\n') == std::string::npos) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, timeoutMs) <= 0) {
            return {};
        }
        char chunk[256];
        const ssize_t got = read(fd, chunk, sizeof(chunk));
        if (got <= 0) {
            return {};
        }
        line.append(chunk, static_cast<std::size_t>(got));
    }
    // Drops the line feed and anything read past it.
    return line.substr(0, line.find('\n'));
}

// Counts the call, then builds and sends the reply itself. It returns 1 so sd-bus sends nothing
// more, or a negative errno so sd-bus reports the error.
int ListUnits(sd_bus_message* call, void* self, sd_bus_error*)
{
    auto& standIn = *static_cast<CSystemdStandIn*>(self);
    standIn.CountListUnits();
    sd_bus_message* reply = nullptr;
    int result = sd_bus_message_new_method_return(call, &reply);
    if (result < 0) {
        return result;
    }
    // The struct fields are name, description, load state, active state, sub state, followed unit,
    // object path, job id, job type and job path, as in systemd's ListUnits.
    result = sd_bus_message_open_container(reply, 'a', "(ssssssouso)");
    // The first failing append stops the loop, and its negative result skips the close and the
    // send.
    for (std::size_t i = 0; result >= 0 && i < standIn.Units().size(); ++i) {
        const CSystemdStandIn::Unit& unit = standIn.Units()[i];
        result = sd_bus_message_append(reply, "(ssssssouso)", unit.name.c_str(), unit.description.c_str(),
                                       unit.loadState.c_str(), unit.activeState.c_str(), "running", "",
                                       standIn.PathOf(i).c_str(), std::uint32_t{0}, "", "/");
    }
    if (result >= 0) {
        result = sd_bus_message_close_container(reply);
    }
    if (result >= 0) {
        // A null bus sends the reply on the bus the call came from.
        result = sd_bus_send(nullptr, reply, nullptr);
    }
    // Released on every path once the message exists, whether or not it was sent.
    sd_bus_message_unref(reply);
    return result < 0 ? result : 1;
}

struct UnitSlot {
    CSystemdStandIn* standIn;
    std::size_t index;
};

// Counts each read so tests can see whether MainPID was asked for, then appends the unit's pid as
// a 32-bit unsigned value.
int GetMainPid(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* slot, sd_bus_error*)
{
    auto& at = *static_cast<UnitSlot*>(slot);
    at.standIn->CountMainPidRead();
    return sd_bus_message_append(reply, "u", at.standIn->Units()[at.index].mainPid);
}

// An empty unitFileState is sent as an empty string.
int GetUnitFileState(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* slot, sd_bus_error*)
{
    auto& at = *static_cast<UnitSlot*>(slot);
    return sd_bus_message_append(reply, "s", at.standIn->Units()[at.index].unitFileState.c_str());
}

// Unprivileged, so callers without special rights on the private bus may call ListUnits.
const sd_bus_vtable kManager[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("ListUnits", "", "a(ssssssouso)", ListUnits, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

const sd_bus_vtable kService[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("MainPID", "u", GetMainPid, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_VTABLE_END,
};

const sd_bus_vtable kUnit[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("UnitFileState", "s", GetUnitFileState, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_VTABLE_END,
};

}  // namespace

// Starts dbus-daemon with the test configuration on a socket in a fresh temporary directory and
// reads the address it prints. Each failure returns early with m_failure set and the address
// empty.
CPrivateBus::CPrivateBus()
{
    const char* config = KESTROVE_TEST_DATA "/services/bus.conf";
    char pattern[] = "/tmp/kestrove-bus-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        m_failure = "no temporary directory";
        return;
    }
    m_directory = pattern;

    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        m_failure = "no pipe";
        return;
    }
    // Only the read end is close-on-exec; the daemon must inherit the write end, since
    // --print-address names its number.
    fcntl(pipeFds[0], F_SETFD, FD_CLOEXEC);
    const std::string configArg = std::string("--config-file=") + config;
    const std::string addressArg = "--address=unix:path=" + m_directory + "/bus";
    const std::string printArg = "--print-address=" + std::to_string(pipeFds[1]);
    const char* argv[] = {"dbus-daemon", configArg.c_str(), addressArg.c_str(), printArg.c_str(), "--nofork",
                          "--nopidfile", nullptr};
    // Its complaints as root (it cannot raise the file limit here) are no test output.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawnp(&m_daemon, "dbus-daemon", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end is closed so that, if the daemon dies, the read sees end of file
    // instead of waiting out the timeout.
    close(pipeFds[1]);
    if (spawned != 0) {
        // posix_spawnp returns its error number instead of setting errno, so that number goes to
        // strerror.
        m_daemon = -1;
        close(pipeFds[0]);
        m_failure = "dbus-daemon cannot be started: " + std::string(std::strerror(spawned));
        return;
    }
    m_address = ReadLine(pipeFds[0], 10000);
    close(pipeFds[0]);
    if (m_address.empty()) {
        m_failure = "dbus-daemon printed no address";
    }
}

// A failed start leaves m_daemon at -1, so no signal is sent. After SIGTERM, waitpid reaps the
// daemon before its directory, socket included, is removed.
CPrivateBus::~CPrivateBus()
{
    if (m_daemon > 0) {
        kill(m_daemon, SIGTERM);
        int status = 0;
        waitpid(m_daemon, &status, 0);
    }
    if (!m_directory.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_directory, ignored);
    }
}

// Works in order: it encodes the paths, connects as a bus client, exports the manager, exports
// each unit's interfaces, takes systemd's name, then starts serving. Any failure returns early
// with Ready false and no thread.
CSystemdStandIn::CSystemdStandIn(const std::string& address, std::vector<Unit> units) : m_units(std::move(units))
{
    for (const Unit& unit : m_units) {
        char* path = nullptr;
        // sd_bus_path_encode escapes the unit name into one path element, so "ssh.service" becomes
        // ".../unit/ssh_2eservice". If it fails, "/" takes its place. The string is allocated by
        // sd-bus and freed here.
        sd_bus_path_encode("/org/freedesktop/systemd1/unit", unit.name.c_str(), &path);
        m_paths.emplace_back(path != nullptr ? path : "/");
        std::free(path);
    }
    // Bus-client mode makes sd_bus_start send Hello, which is needed before a name can be
    // requested.
    if (sd_bus_new(&m_bus) < 0 || sd_bus_set_address(m_bus, address.c_str()) < 0 ||
        sd_bus_set_bus_client(m_bus, 1) < 0 || sd_bus_start(m_bus) < 0) {
        return;
    }
    sd_bus_slot* managerSlot = nullptr;
    if (sd_bus_add_object_vtable(m_bus, &managerSlot, "/org/freedesktop/systemd1", "org.freedesktop.systemd1.Manager",
                                 kManager, this) < 0) {
        return;
    }
    // The slots kept here are released in the destructor, which removes the objects from the bus.
    m_slots.push_back(managerSlot);
    for (std::size_t i = 0; i < m_units.size(); ++i) {
        // An unexported unit still appears in ListUnits with its path, but nothing answers there,
        // so property reads on it fail.
        if (!m_units[i].exported) {
            continue;
        }
        for (const auto& [interface, table] : {std::pair{"org.freedesktop.systemd1.Service", kService},
                                               std::pair{"org.freedesktop.systemd1.Unit", kUnit}}) {
            // Freed with its bus slot, through the destroy callback.
            auto* slot = new UnitSlot{this, i};
            sd_bus_slot* made = nullptr;
            if (sd_bus_add_object_vtable(m_bus, &made, m_paths[i].c_str(), interface, table, slot) < 0) {
                // No slot exists to run the destroy callback, so the userdata is freed here.
                delete slot;
                return;
            }
            // A lambda without captures converts to the plain function pointer sd-bus expects.
            sd_bus_slot_set_destroy_callback(made, [](void* data) { delete static_cast<UnitSlot*>(data); });
            m_slots.push_back(made);
        }
    }
    // With flags 0, the request fails if another connection already owns the name.
    if (sd_bus_request_name(m_bus, "org.freedesktop.systemd1", 0) < 0) {
        return;
    }
    m_ready = true;
    m_thread = std::thread([this] { Serve(); });
}

// The thread is stopped and joined before the bus is released, since Serve uses m_bus. Without the
// join, it could still be inside sd_bus_process.
CSystemdStandIn::~CSystemdStandIn()
{
    m_stop = true;
    if (m_thread.joinable()) {
        m_thread.join();
    }
    for (sd_bus_slot* slot : m_slots) {
        sd_bus_slot_unref(slot);
    }
    sd_bus_flush_close_unref(m_bus);
}

// Handles pending messages one by one. When none is left, it waits at most 50 ms, so a stop is
// noticed within that time. A processing error ends the loop.
void CSystemdStandIn::Serve()
{
    while (!m_stop) {
        const int result = sd_bus_process(m_bus, nullptr);
        if (result < 0) {
            return;
        }
        if (result == 0) {
            sd_bus_wait(m_bus, 50'000);
        }
    }
}

}  // namespace testing_services
