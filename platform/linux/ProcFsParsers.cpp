// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/linux/ProcFsParsers.h"

#include <charconv>
#include <unordered_set>

namespace sys::procfs {

namespace {

// The whole text must be a number: "" and "12a" fail, and a value that overflows T fails with
// result_out_of_range.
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

// Strips spaces and tabs at the front, and spaces, tabs and newlines at the end.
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
    // Any unit after the number is ignored. Values above UINT64_MAX / 1024 are rejected so the
    // multiplication cannot overflow. For example, "  1234 kB" gives 1263616.
    value = TrimBlanks(value);
    std::string_view number = NextField(value);
    std::uint64_t kilobytes = 0;
    if (!ParseNumber(number, kilobytes) || kilobytes > UINT64_MAX / 1024) {
        return false;
    }
    bytes = kilobytes * 1024;
    return true;
}

}  // namespace

// The name may hold blanks and parentheses, so it runs from the first " (" to the last ')'. For
// example, "42 (a) b) S 1 ..." gives pid 42 and name "a) b".
bool ParseStat(std::string_view text, ProcStat& stat)
{
    const std::size_t open = text.find(" (");
    const std::size_t close = text.rfind(')');
    // The name may be empty: in "7 () S", close equals open + 2.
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
    // Twenty fields are required after the ')'. Index i is field i + 3 of the line, so ppid is
    // field 4, utime 14, threads 20 and the start time 22.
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
    // The caller's stat is written only on success; a failed parse leaves it as it was.
    stat = std::move(parsed);
    return true;
}

// A Uid line is required, and a malformed one fails the parse. Memory counts are kept only when
// both VmHWM and VmRSS parse; otherwise both are set to zero and hasMemory is false.
bool ParseStatus(std::string_view text, ProcStatus& status)
{
    ProcStatus parsed;
    bool hasPeak = false;
    bool hasResident = false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a newline is consumed whole, so the loop ends.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);

        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        const std::string_view key = line.substr(0, colon);
        std::string_view value = line.substr(colon + 1);
        if (key == "Uid") {
            // Real, effective, saved, file system: the owner is the effective one.
            NextField(value);
            parsed.hasUid = ParseNumber(NextField(value), parsed.effectiveUid);
            if (!parsed.hasUid) {
                return false;
            }
        } else if (key == "VmHWM") {
            hasPeak = ParseKilobytes(value, parsed.peakResidentBytes);
        } else if (key == "VmRSS") {
            hasResident = ParseKilobytes(value, parsed.residentBytes);
        }
    }
    parsed.hasMemory = hasPeak && hasResident;
    if (!parsed.hasMemory) {
        parsed.peakResidentBytes = 0;
        parsed.residentBytes = 0;
    }
    if (!parsed.hasUid) {
        return false;
    }
    status = parsed;
    return true;
}

// Only the first line starting with "btime " counts; its number decides the result.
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

// Trailing NULs are dropped so no trailing blank appears, and inner NULs become blanks: "a\0b\0"
// gives "a b".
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

// Returns the text up to the first NUL, or all of it when there is none.
std::string_view FirstArgument(std::string_view raw)
{
    return raw.substr(0, raw.find('\0'));
}

// The executable comes first, then each distinct absolute path in the order it is first mapped.
// The set holds views into the arguments, which live for the whole call.
void CollectMappedFiles(std::string_view maps, std::string_view executable, std::vector<std::string>& files)
{
    files.clear();
    std::unordered_set<std::string_view> seen;
    if (!executable.empty()) {
        files.emplace_back(executable);
        seen.insert(executable);
    }
    while (!maps.empty()) {
        const std::size_t end = maps.find('\n');
        std::string_view line = maps.substr(0, end);
        maps.remove_prefix(end == std::string_view::npos ? maps.size() : end + 1);

        // address perms offset device inode path; the path may hold blanks.
        for (int field = 0; field < 5; ++field) {
            NextField(line);
        }
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            line.remove_prefix(1);
        }
        // Anonymous mappings and pseudo names such as "[heap]" do not start with '/' and are
        // skipped.
        if (line.empty() || line.front() != '/') {
            continue;
        }
        if (seen.insert(line).second) {
            files.emplace_back(line);
        }
    }
}

std::string_view BaseName(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Kernel threads, and processes with no executable and an empty command line, get "[comm]". A
// known executable gives its base name. Otherwise the first argument's base name is used when it
// starts with comm: comm "python3" with argument "/usr/bin/python3.11" gives "python3.11". Failing
// that, comm itself is used.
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
    if (!stat.comm.empty() && first.starts_with(stat.comm)) {
        return std::string(first);
    }
    return stat.comm;
}

bool ParseProcessId(std::string_view name, std::uint32_t& pid)
{
    // The first character must be 1 to 9, so "0", "01" and "self" are rejected.
    if (name.empty() || name.front() < '1' || name.front() > '9') {
        return false;
    }
    return ParseNumber(name, pid);
}

}  // namespace sys::procfs
