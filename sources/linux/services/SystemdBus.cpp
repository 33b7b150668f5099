// SPDX-License-Identifier: GPL-2.0-or-later
#include "sources/linux/services/SystemdBus.h"

#include <systemd/sd-bus.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "sources/linux/services/ServiceUnits.h"
#include "sources/linux/system/SharedLibrary.h"

namespace sys {

namespace {

// libsystemd is opened at the first question to the service manager.
#define SYSTEMD_CALLS(X)                                                                          \
    X(sd_bus_call_method) \
    X(sd_bus_error_free) \
    X(sd_bus_flush_close_unref) \
    X(sd_bus_get_property_string) \
    X(sd_bus_get_property_trivial) \
    X(sd_bus_message_enter_container) \
    X(sd_bus_message_exit_container) \
    X(sd_bus_message_read) \
    X(sd_bus_message_unref) \
    X(sd_bus_new) \
    X(sd_bus_open_system) \
    X(sd_bus_set_address) \
    X(sd_bus_set_bus_client) \
    X(sd_bus_set_method_call_timeout) \
    X(sd_bus_start)
// Declares the table of the sd-bus functions listed above and the accessor Systemd() through which
// every call below goes; Connect treats a null Systemd() as libsystemd missing.
KESTROVE_LIBRARY_CALLS(SystemdCalls, Systemd, KESTROVE_SONAME_SYSTEMD, SYSTEMD_CALLS)

constexpr const char* kSystemd = "org.freedesktop.systemd1";
// 10,000,000 microseconds, ten seconds, per method call, so a manager that never answers ends a
// call with an error instead of blocking the listing.
constexpr std::uint64_t kCallTimeoutMicroseconds = 10'000'000;

// Drops the reference on a reply message, so each reply is released on every return path.
struct MessageUnref {
    void operator()(sd_bus_message* message) const { Systemd()->sd_bus_message_unref(message); }
};
using MessagePtr = std::unique_ptr<sd_bus_message, MessageUnref>;

// Holds the error a failed call fills in and frees it on scope exit; not copyable, so it is freed
// once.
class CBusError {
public:
    CBusError() = default;
    ~CBusError() { Systemd()->sd_bus_error_free(&m_error); }
    CBusError(const CBusError&) = delete;
    CBusError& operator=(const CBusError&) = delete;
    sd_bus_error* Get() { return &m_error; }

private:
    // Must start as SD_BUS_ERROR_NULL before any call writes into it.
    sd_bus_error m_error = SD_BUS_ERROR_NULL;
};

}  // namespace

// Every call below is made on a bus that Connect made, so with libsystemd open.
void CSystemdBus::Unref::operator()(sd_bus* bus) const
{
    Systemd()->sd_bus_flush_close_unref(bus);
}

CSystemdBus::CSystemdBus() = default;

CSystemdBus::~CSystemdBus() = default;

int CSystemdBus::Connect(const std::string& address)
{
    // The old connection is dropped first, so a failed Connect leaves no bus and every later query
    // returns its empty value.
    m_bus.reset();
    if (Systemd() == nullptr) {
        return -ENOSYS;  // the service manager cannot be reached without it
    }
    sd_bus* made = nullptr;
    int result = 0;
    if (address.empty()) {
        result = Systemd()->sd_bus_open_system(&made);
        // Handed to m_bus at once, so the deleter owns whatever the library made, on success and
        // failure alike.
        m_bus.reset(made);
    } else {
        result = Systemd()->sd_bus_new(&made);
        m_bus.reset(made);
        // Each step runs only if the one before succeeded, and result keeps the first negative
        // value; bus client mode makes the connection greet a bus daemon when it starts.
        if (result >= 0 && ((result = Systemd()->sd_bus_set_address(made, address.c_str())) >= 0 &&
                            (result = Systemd()->sd_bus_set_bus_client(made, 1)) >= 0)) {
            result = Systemd()->sd_bus_start(made);
        }
    }
    if (result < 0) {
        // A bus half set up is closed before the error is returned.
        m_bus.reset();
        return result;
    }
    // Only a working connection gets the timeout.
    Systemd()->sd_bus_set_method_call_timeout(m_bus.get(), kCallTimeoutMicroseconds);
    return 0;
}

bool CSystemdBus::SystemdIsOnTheBus()
{
    if (!m_bus) {
        return false;
    }
    CBusError error;
    sd_bus_message* raw = nullptr;
    // Asks the bus daemon whether any connection owns systemd's name; a failed call counts as no.
    if (Systemd()->sd_bus_call_method(m_bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                      "org.freedesktop.DBus", "NameHasOwner", error.Get(), &raw, "s", kSystemd) < 0) {
        return false;
    }
    const MessagePtr reply(raw);
    int owned = 0;
    // The reply's boolean is read into an int, as sd-bus reads "b"; a failed read also counts as
    // no.
    return Systemd()->sd_bus_message_read(reply.get(), "b", &owned) >= 0 && owned != 0;
}

int CSystemdBus::ListServiceUnits(std::vector<SystemdUnit>& units)
{
    units.clear();
    if (!m_bus) {
        return -ENOTCONN;
    }
    CBusError error;
    sd_bus_message* raw = nullptr;
    int result = Systemd()->sd_bus_call_method(m_bus.get(), kSystemd, "/org/freedesktop/systemd1",
                                               "org.freedesktop.systemd1.Manager", "ListUnits", error.Get(), &raw, "");
    if (result < 0) {
        return result;
    }
    const MessagePtr reply(raw);
    // ListUnits answers one array of ten-field structs; the variables below follow the signature's
    // letters in order.
    if ((result = Systemd()->sd_bus_message_enter_container(reply.get(), SD_BUS_TYPE_ARRAY, "(ssssssouso)")) < 0) {
        return result;
    }
    for (;;) {
        const char* name = nullptr;
        const char* description = nullptr;
        const char* loadState = nullptr;
        const char* activeState = nullptr;
        const char* subState = nullptr;
        const char* following = nullptr;
        const char* path = nullptr;
        std::uint32_t jobId = 0;
        const char* jobType = nullptr;
        const char* jobPath = nullptr;
        // The strings point into the reply, which lives until the function returns, and are copied
        // into std::string when the unit is pushed.
        result = Systemd()->sd_bus_message_read(reply.get(), "(ssssssouso)", &name, &description, &loadState,
                                                &activeState, &subState, &following, &path, &jobId, &jobType, &jobPath);
        // A failed read discards the units read so far, so the caller never gets a partial list.
        if (result < 0) {
            units.clear();
            return result;
        }
        // sd_bus_message_read returns 0 once the array has no more elements.
        if (result == 0) {
            break;
        }
        // A unit that is only referenced, with no file behind it, is not installed.
        if (IsServiceUnit(name) && std::string_view(loadState) != "not-found") {
            // Sub state, following unit and job fields are read only to step past them.
            units.push_back({name, description, loadState, activeState, path});
        }
    }
    Systemd()->sd_bus_message_exit_container(reply.get());
    return 0;
}

std::uint32_t CSystemdBus::MainProcessOf(const std::string& path)
{
    if (!m_bus) {
        return 0;
    }
    CBusError error;
    std::uint32_t pid = 0;
    // MainPID is read as an unsigned 32-bit value from the Service interface; a path that is not a
    // service, or a failed call, gives 0.
    if (Systemd()->sd_bus_get_property_trivial(m_bus.get(), kSystemd, path.c_str(), "org.freedesktop.systemd1.Service",
                                               "MainPID", error.Get(), 'u', &pid) < 0) {
        return 0;
    }
    return pid;
}

std::string CSystemdBus::UnitFileStateOf(const std::string& path)
{
    if (!m_bus) {
        return {};
    }
    CBusError error;
    char* state = nullptr;
    // The library allocates the returned string; it is copied and then released with free.
    if (Systemd()->sd_bus_get_property_string(m_bus.get(), kSystemd, path.c_str(), "org.freedesktop.systemd1.Unit",
                                              "UnitFileState", error.Get(), &state) < 0 ||
        state == nullptr) {
        return {};
    }
    std::string text(state);
    std::free(state);
    return text;
}

}  // namespace sys
