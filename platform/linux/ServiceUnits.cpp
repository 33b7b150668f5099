// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/linux/ServiceUnits.h"

namespace sys {

// Besides the states the header names, refreshing also counts as running; the comparisons are
// exact and case-sensitive, so any other spelling is stopped.
DWORD ServiceStateOfUnit(std::string_view activeState)
{
    if (activeState == "active" || activeState == "reloading" || activeState == "refreshing") {
        return SERVICE_RUNNING;
    }
    if (activeState == "activating") {
        return SERVICE_START_PENDING;
    }
    if (activeState == "deactivating") {
        return SERVICE_STOP_PENDING;
    }
    return SERVICE_STOPPED;
}

bool IsServiceUnit(std::string_view unitName)
{
    constexpr std::string_view suffix = ".service";
    // The name must be longer than the suffix, so ".service" alone is not a service unit.
    return unitName.size() > suffix.size() && unitName.ends_with(suffix);
}

namespace {

// The next blank-separated field of line from position at, or empty at its end.
std::string_view NextField(std::string_view line, std::size_t& at)
{
    // Runs of spaces and tabs count as one separator; once at reaches the end, each further call
    // returns an empty field.
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) {
        ++at;
    }
    const std::size_t begin = at;
    while (at < line.size() && line[at] != ' ' && line[at] != '\t') {
        ++at;
    }
    return line.substr(begin, at - begin);
}

}  // namespace

std::vector<KernelModule> ParseKernelModules(std::string_view text)
{
    std::vector<KernelModule> modules;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // A last line without a newline is still parsed.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);

        std::size_t at = 0;
        std::string_view fields[5];
        for (std::string_view& field : fields) {
            field = NextField(line, at);
        }
        const std::string_view name = fields[0];
        const std::string_view state = fields[4];
        // A blank line, or one with fewer than five fields, is skipped; "ext4 1003520 2 - Live
        // 0x0" gives name ext4 and state Live, which is running, as is every state but Loading and
        // Unloading.
        if (name.empty() || state.empty()) {
            continue;
        }
        DWORD serviceState = SERVICE_RUNNING;
        if (state == "Loading") {
            serviceState = SERVICE_START_PENDING;
        } else if (state == "Unloading") {
            serviceState = SERVICE_STOP_PENDING;
        }
        modules.push_back({std::string(name), serviceState});
    }
    return modules;
}

}  // namespace sys
