// SPDX-License-Identifier: GPL-2.0-or-later
#include "sources/linux/procfs/ProcFsParsers.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>
#include <unordered_set>

namespace sys::procfs {

namespace {

template <typename T>
bool ParseNumber(std::string_view text, T& value)
{
    if (text.empty()) {
        return false;
    }
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end;
}

std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

// Splits off the next blank-separated field; empty at the end of the text.
std::string_view NextField(std::string_view& text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    std::size_t end = 0;
    while (end < text.size() && text[end] != ' ' && text[end] != '\t') {
        ++end;
    }
    std::string_view field = text.substr(0, end);
    text.remove_prefix(end);
    return field;
}

// "VmRSS:	    1234 kB" -> bytes.
bool ParseKilobytes(std::string_view value, std::uint64_t& bytes)
{
    value = TrimBlanks(value);
    std::string_view number = NextField(value);
    std::uint64_t kilobytes = 0;
    if (!ParseNumber(number, kilobytes) || kilobytes > UINT64_MAX / 1024) {
        return false;
    }
    bytes = kilobytes * 1024;
    return true;
}

// Shared memory the kernel names like a file that was deleted: memfd_create,
// System V segments, shared anonymous mappings (also of huge pages).
bool IsMemoryWithoutFile(std::string_view path)
{
    constexpr std::string_view kDeleted = " (deleted)";
    if (!path.ends_with(kDeleted)) {
        return false;
    }
    path.remove_suffix(kDeleted.size());
    return path.starts_with("/memfd:") || path.starts_with("/SYSV") || path == "/dev/zero" ||
           path == "/anon_hugepage";
}

}  // namespace

bool ParseStat(std::string_view text, ProcStat& stat)
{
    const std::size_t open = text.find(" (");
    // The name may hold ')' itself: the last one ends it. Searched for from the end by
    // memrchr, which takes the long tail of numbers in strides, not byte by byte.
    const void* const last = text.empty() ? nullptr : ::memrchr(text.data(), ')', text.size());
    const std::size_t close =
        last == nullptr ? std::string_view::npos : static_cast<std::size_t>(static_cast<const char*>(last) - text.data());
    if (open == std::string_view::npos || close == std::string_view::npos || close < open + 2) {
        return false;
    }
    ProcStat parsed;
    if (!ParseNumber(text.substr(0, open), parsed.pid)) {
        return false;
    }
    parsed.comm.assign(text.substr(open + 2, close - open - 2));

    // Fields from the third on, counted from the state (index 0).
    std::string_view rest = text.substr(close + 1);
    std::string_view fields[20];
    for (std::string_view& field : fields) {
        field = NextField(rest);
        if (field.empty()) {
            return false;
        }
    }
    if (fields[0].size() != 1) {
        return false;
    }
    parsed.state = fields[0][0];
    const bool ok = ParseNumber(fields[1], parsed.ppid) && ParseNumber(fields[6], parsed.flags) &&
                    ParseNumber(fields[11], parsed.utime) && ParseNumber(fields[12], parsed.stime) &&
                    ParseNumber(fields[17], parsed.threads) &&
                    ParseNumber(TrimBlanks(fields[19]), parsed.startTime);
    if (!ok) {
        return false;
    }
    stat = std::move(parsed);
    return true;
}

namespace {

// The value of the line that starts with key (its colon included), up to the line's
// end; nothing when no line does. Only the lines asked for are looked at, found by
// their key's first letter, not each of the sixty lines split and compared: the status
// file of every process is read in a walk. A key inside another line's value (a
// process named "Uid:") does not start a line.
// The kernel writes the keys in a fixed order, so each is looked for first from where
// the one before it was found (from), and from the start only when it is not there.
std::optional<std::string_view> StatusLine(std::string_view text, std::string_view key, std::size_t& from)
{
    for (const std::size_t start : {from, std::size_t{0}}) {
        for (std::size_t at = text.find(key, start); at != std::string_view::npos; at = text.find(key, at + 1)) {
            if (at == 0 || text[at - 1] == '\n') {
                std::string_view value = text.substr(at + key.size());
                value = value.substr(0, value.find('\n'));
                from = at + key.size() + value.size();
                return value;
            }
        }
        if (start == 0) {
            break;
        }
    }
    return std::nullopt;
}

}  // namespace

bool ParseStatus(std::string_view text, ProcStatus& status)
{
    ProcStatus parsed;
    std::size_t from = 0;
    std::optional<std::string_view> uid = StatusLine(text, "Uid:", from);
    if (!uid) {
        return false;
    }
    // Real, effective, saved, file system: the owner is the effective one.
    NextField(*uid);
    parsed.hasUid = ParseNumber(NextField(*uid), parsed.effectiveUid);
    if (!parsed.hasUid) {
        return false;
    }
    const std::optional<std::string_view> peak = StatusLine(text, "VmHWM:", from);
    const std::optional<std::string_view> resident = StatusLine(text, "VmRSS:", from);
    parsed.hasMemory = peak && resident && ParseKilobytes(*peak, parsed.peakResidentBytes) &&
                       ParseKilobytes(*resident, parsed.residentBytes);
    if (!parsed.hasMemory) {
        parsed.peakResidentBytes = 0;
        parsed.residentBytes = 0;
    }
    status = parsed;
    return true;
}

bool ParseBootTime(std::string_view text, std::uint64_t& bootTime)
{
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.starts_with("btime ")) {
            line.remove_prefix(6);
            return ParseNumber(TrimBlanks(line), bootTime);
        }
    }
    return false;
}

bool ParseTaskCount(std::string_view text, TaskCount& count)
{
    // "0.00 0.01 0.05 1/123 4567": three load averages, running/all tasks, last id.
    for (int field = 0; field < 3; ++field) {
        NextField(text);
    }
    const std::string_view tasks = NextField(text);
    const std::string_view lastId = NextField(text);
    const std::size_t slash = tasks.find('/');
    TaskCount parsed;
    if (slash == std::string_view::npos || !ParseNumber(tasks.substr(slash + 1), parsed.tasks) ||
        !ParseNumber(TrimBlanks(lastId), parsed.lastId)) {
        return false;
    }
    count = parsed;
    return true;
}

std::string JoinCommandLine(std::string_view raw)
{
    while (!raw.empty() && raw.back() == '\0') {
        raw.remove_suffix(1);
    }
    std::string joined(raw);
    for (char& c : joined) {
        if (c == '\0') {
            c = ' ';
        }
    }
    return joined;
}

std::string_view FirstArgument(std::string_view raw)
{
    return raw.substr(0, raw.find('\0'));
}

namespace {

// A module list being made: the executable first, then each file mapped executable
// once, in order of first appearance. Whether a file is listed already is looked up
// one by one while the list is short, as nearly every process's is (a handful of
// files, for every process of a walk), and through a set once it grows long.
class CModuleFiles {
public:
    CModuleFiles(std::string_view executable, std::vector<std::string>& files) : m_files(files)
    {
        files.clear();
        if (!executable.empty()) {
            Add(executable);
        }
    }

    void AddMapped(std::string_view path)
    {
        if (!path.empty() && path.front() == '/' && !IsMemoryWithoutFile(path)) {
            Add(path);
        }
    }

private:
    static constexpr std::size_t kShortList = 32;

    void Add(std::string_view path)
    {
        if (m_seen.empty()) {
            if (std::find(m_files.begin(), m_files.end(), path) != m_files.end()) {
                return;
            }
            if (m_files.size() == kShortList) {
                m_seen.insert(m_files.begin(), m_files.end());
            }
        }
        if (!m_seen.empty() && !m_seen.emplace(path).second) {
            return;
        }
        m_files.emplace_back(path);
    }

    std::vector<std::string>& m_files;
    std::unordered_set<std::string> m_seen;  // the list's files, once it is long
};

}  // namespace

void CollectModuleFiles(std::string_view maps, std::string_view executable, std::vector<std::string>& files)
{
    CModuleFiles list(executable, files);
    while (!maps.empty()) {
        const std::size_t end = maps.find('\n');
        std::string_view line = maps.substr(0, end);
        maps.remove_prefix(end == std::string_view::npos ? maps.size() : end + 1);

        // address perms offset device inode path; the path may hold blanks.
        NextField(line);
        const std::string_view permissions = NextField(line);
        if (permissions.size() < 3 || permissions[2] != 'x') {
            continue;
        }
        for (int field = 0; field < 3; ++field) {
            NextField(line);
        }
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            line.remove_prefix(1);
        }
        list.AddMapped(line);
    }
}

void CollectModuleFiles(const std::vector<std::string>& executableMappings, std::string_view executable,
                        std::vector<std::string>& files)
{
    CModuleFiles list(executable, files);
    for (const std::string& mapping : executableMappings) {
        list.AddMapped(mapping);
    }
}

std::string_view BaseName(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string SnapshotName(const ProcStat& stat, bool executableKnown, std::string_view executable,
                         std::string_view rawCommandLine)
{
    if (stat.IsKernelThread()) {
        return "[" + stat.comm + "]";
    }
    if (executableKnown && !executable.empty()) {
        return std::string(BaseName(executable));
    }
    if (rawCommandLine.empty()) {
        return "[" + stat.comm + "]";
    }
    const std::string_view first = BaseName(FirstArgument(rawCommandLine));
    if (!first.empty() && first.starts_with(stat.comm)) {
        return std::string(first);
    }
    // Nothing else to name it by (a process that set its comm to nothing): the
    // brackets of a process without arguments, never an empty name.
    return stat.comm.empty() ? "[]" : stat.comm;
}

bool ParseProcessId(std::string_view name, std::uint32_t& pid)
{
    if (name.empty() || name.front() < '1' || name.front() > '9') {
        return false;
    }
    return ParseNumber(name, pid);
}

}  // namespace sys::procfs
