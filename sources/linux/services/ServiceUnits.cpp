// SPDX-License-Identifier: GPL-2.0-or-later
#include "sources/linux/services/ServiceUnits.h"

namespace sys {

// Exact, case-sensitive matches; "maintenance" or "Active", for example, fall through to Unknown.
ServiceState ServiceStateOfUnit(std::string_view activeState)
{
    if (activeState == "active" || activeState == "reloading" || activeState == "refreshing") {
        return ServiceState::Running;
    }
    if (activeState == "activating") {
        return ServiceState::Starting;
    }
    if (activeState == "deactivating") {
        return ServiceState::Stopping;
    }
    if (activeState == "inactive") {
        return ServiceState::Stopped;
    }
    if (activeState == "failed") {
        return ServiceState::Failed;
    }
    return ServiceState::Unknown;
}

bool IsListedUnitState(ServiceState state)
{
    // Only Unknown is refused, so inactive (Stopped) and failed units are kept alongside the
    // running ones.
    return state != ServiceState::Unknown;
}

StartType StartTypeOfUnitFile(std::string_view unitFileState)
{
    // Empty text, as returned for a unit without a file or one that did not answer, matches none
    // of these and gives Unknown.
    if (unitFileState == "enabled" || unitFileState == "enabled-runtime") {
        return StartType::Automatic;
    }
    if (unitFileState == "disabled" || unitFileState == "masked" || unitFileState == "masked-runtime") {
        return StartType::Disabled;
    }
    if (unitFileState == "static" || unitFileState == "indirect" || unitFileState == "generated" ||
        unitFileState == "transient" || unitFileState == "linked" || unitFileState == "linked-runtime" ||
        unitFileState == "alias") {
        return StartType::Manual;
    }
    return StartType::Unknown;
}

bool IsServiceUnit(std::string_view unitName)
{
    constexpr std::string_view suffix = ".service";
    // Strictly longer than the suffix, so ".service" alone is not a service unit while
    // "ssh.service" is.
    return unitName.size() > suffix.size() && unitName.ends_with(suffix);
}

namespace {

// The next blank-separated field of line from position at, or empty at its end.
std::string_view NextField(std::string_view line, std::size_t& at)
{
    // Spaces and tabs both separate fields, and a run of them counts as one separator.
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) {
        ++at;
    }
    const std::size_t begin = at;
    while (at < line.size() && line[at] != ' ' && line[at] != '\t') {
        ++at;
    }
    // When only blanks remain, begin equals the line's size and the field is empty, as every later
    // call then returns too.
    return line.substr(begin, at - begin);
}

}  // namespace

std::vector<KernelModule> ParseKernelModules(std::string_view text)
{
    std::vector<KernelModule> modules;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // A last line without a newline is still parsed; a trailing newline leaves text empty and
        // ends the loop.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);

        std::size_t at = 0;
        // Only the first five fields are needed, name, size, refcount, dependencies and state; the
        // address and anything after it are ignored.
        std::string_view fields[5];
        for (std::string_view& field : fields) {
            field = NextField(line, at);
        }
        const std::string_view name = fields[0];
        const std::string_view state = fields[4];
        // Blank and short lines give an empty name or state and are skipped; "ext4 1060864 1 -
        // Live 0x0" yields ext4 with state Live.
        if (name.empty() || state.empty()) {
            continue;
        }
        // Live, and any state other than Loading or Unloading, counts as running.
        ServiceState serviceState = ServiceState::Running;
        if (state == "Loading") {
            serviceState = ServiceState::Starting;
        } else if (state == "Unloading") {
            serviceState = ServiceState::Stopping;
        }
        modules.push_back({std::string(name), serviceState});
    }
    return modules;
}

}  // namespace sys
