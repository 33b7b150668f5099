// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/cli/CompareInput.h"

#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include "compare/FactsOfListing.h"
#include "compare/ListingJson.h"
#include "report/ActivityTable.h"
#include "report/Listing.h"
#include "sources/emulation/EmulationInput.h"
#include "sources/emulation/EmulationLines.h"
#include "text/CodePage.h"

namespace {

// The report's own words around a process line, as the report builder writes them.
constexpr std::string_view kNote = " -> ";
// CleanProcessLine cuts at the last occurrence of this text, and only on a line ending in "]".
constexpr std::string_view kNotVerified = " [not verified: ";
// "%10lu ": the id right-aligned in ten places, then a blank.
constexpr std::size_t kIdField = 11;

// Checks lead-byte bit patterns and the 10xxxxxx continuation bytes only. A sequence cut off at
// the end fails; empty input is UTF-8.
bool IsUtf8(std::string_view bytes)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        // 0xC3>>5 is 0x6, giving 2 bytes; 0xE2>>4 is 0xE, giving 3; 0xF0>>3 is 0x1E, giving 4; a
        // stray 0x80 gives 0 and fails.
        std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > bytes.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The id field of Show PID: blanks, then digits up to the tenth place, then a blank.
bool HasIdField(std::string_view line)
{
    // The line must be longer than 11 characters, with a blank at index 10 and a digit at index 9.
    // Then only blanks followed by digits may fill indexes 0 to 9, so "      1234 svchost.exe"
    // matches.
    if (line.size() <= kIdField || line[kIdField - 1] != ' ' || !IsDigit(line[kIdField - 2])) {
        return false;
    }
    std::size_t i = 0;
    while (i < kIdField - 1 && line[i] == ' ') {
        ++i;
    }
    for (; i < kIdField - 1; ++i) {
        if (!IsDigit(line[i])) {
            return false;
        }
    }
    return true;
}

// Show Parent PID's " - 123 " at the end.
std::string_view WithoutParentId(std::string_view line)
{
    // "bash - 123 " works out as end=10, digits=7, and substr(4,3) is " - ", giving "bash".
    // Without the trailing blank, or with no digits (digits == end), the line is returned
    // unchanged.
    if (!line.ends_with(' ')) {
        return line;
    }
    std::size_t end = line.size() - 1;
    std::size_t digits = end;
    while (digits > 0 && IsDigit(line[digits - 1])) {
        --digits;
    }
    if (digits == end || digits < 3 || line.substr(digits - 3, 3) != " - ") {
        return line;
    }
    return line.substr(0, digits - 3);
}

// The id field is removed first because its test reads fixed positions from the line's start. The
// parent id is removed last because it must be at the very end.
std::string_view CleanProcessLine(std::string_view line)
{
    if (HasIdField(line)) {
        line.remove_prefix(kIdField);
    }
    if (line.ends_with(']')) {
        if (const std::size_t mark = line.rfind(kNotVerified); mark != std::string_view::npos) {
            line = line.substr(0, mark);
        }
    }
    // Notes are written only where no version text is, so the first arrow ends the name.
    if (const std::size_t note = line.find(kNote); note != std::string_view::npos) {
        line = line.substr(0, note);
    }
    return WithoutParentId(line);
}

// The program that wrote the report lists itself: its file's name begins with the
// program's. A plain-text report has no colour to tell it by, and the first such
// process is taken for it; a listing made now leaves its own process out too.
bool IsThisProgram(std::wstring_view name)
{
    // Takes the part after the last "/" or "\", then compares its first eight characters with
    // ASCII A–Z lowered. "C:\Tools\Kestrove-cli.exe" matches; a name shorter than eight characters
    // never does.
    const std::size_t slash = name.find_last_of(L"\\/");
    const std::wstring_view file = slash == std::wstring_view::npos ? name : name.substr(slash + 1);
    static constexpr std::wstring_view kProgram = L"kestrove";
    if (file.size() < kProgram.size()) {
        return false;
    }
    for (std::size_t i = 0; i < kProgram.size(); ++i) {
        const wchar_t c = file[i] >= L'A' && file[i] <= L'Z' ? static_cast<wchar_t>(file[i] - L'A' + L'a') : file[i];
        if (c != kProgram[i]) {
            return false;
        }
    }
    return true;
}

// "Windows Firewall is on", "Firewall (nftables) is off", "error checking Windows
// Firewall": the report's first line where there is a firewall to ask.
std::optional<FirewallVerdict> FirewallLine(std::wstring_view line)
{
    // "irewall" matches "Firewall" and "firewall" alike. A line that has it but fits none of the
    // three forms gives nullopt, and the caller reads it as a process line.
    if (line.find(L"irewall") == std::wstring_view::npos) {
        return std::nullopt;
    }
    FirewallVerdict verdict;
    if (line.ends_with(L" is on")) {
        verdict.state = FirewallState::On;
        // 6 is the length of " is on", and 7 below is the length of " is off".
        verdict.name = line.substr(0, line.size() - 6);
    } else if (line.ends_with(L" is off")) {
        verdict.state = FirewallState::Off;
        verdict.name = line.substr(0, line.size() - 7);
    } else if (line.starts_with(L"error checking ")) {
        verdict.state = FirewallState::Error;
        // 15 is the length of "error checking ". nameInSentence keeps the case of the sentence;
        // name gets an upper-case first ASCII letter.
        verdict.nameInSentence = line.substr(15);
        verdict.name = verdict.nameInSentence;
        if (!verdict.name.empty() && verdict.name[0] >= L'a' && verdict.name[0] <= L'z') {
            verdict.name[0] = static_cast<wchar_t>(verdict.name[0] - L'a' + L'A');
        }
        return verdict;
    } else {
        return std::nullopt;
    }
    verdict.nameInSentence = verdict.name;
    return verdict;
}

}  // namespace

// listMode is set before SetModeFlags is called on the options.
ListOptions TextReportOptions()
{
    ListOptions options;
    options.listMode = ListMode::ProcessesServices;
    SetModeFlags(options);
    options.versionInfo = 1;
    return options;
}

Snapshot ReadTextReport(std::string_view bytes)
{
    // A UTF-8 byte-order mark is skipped before the UTF-8 test, so it neither counts toward the
    // test nor ends up in the first line.
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        bytes.remove_prefix(3);
    }
    // kestrove-cli writes UTF-8 into files on Windows, the user's code page elsewhere.
    const sys::CodePage& codePage = IsUtf8(bytes) ? sys::Utf8CodePage() : sys::UserCodePage();
    Snapshot snapshot;
    snapshot.replayed = true;
    std::string cleaned;
    cleaned.reserve(bytes.size());
    // Only the very first line is tried as a firewall line; if it is not one, it is cleaned as a
    // process line.
    bool first = true;
    ForEachLine(bytes, [&](std::string_view line) {
        if (first) {
            first = false;
            if (std::optional<FirewallVerdict> verdict = FirewallLine(codePage.ToWide(line))) {
                snapshot.firewall = std::move(*verdict);
                return;
            }
        }
        // Lines beginning with "-" are kept as written, so the id, mark and note stripping never
        // touches them.
        if (!line.empty() && line[0] == '-') {
            cleaned.append(line).push_back('\n');
            return;
        }
        cleaned.append(CleanProcessLine(line)).push_back('\n');
    });

    EmulatedProcessList lines;
    ServiceList services;
    // The cleaned text is read with the same code page the test chose.
    ReadProcessesText(cleaned, lines, services, codePage);
    std::vector<ProcessFacts> processes(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        processes[i].id = static_cast<std::uint32_t>(lines[i].number);
        processes[i].name = codePage.ToWide(lines[i].name);
        processes[i].company = codePage.ToWide(lines[i].company);
        processes[i].description = codePage.ToWide(lines[i].description);
        // The ownProcessId == 0 test keeps the first process whose name matches.
        if (snapshot.ownProcessId == 0 && IsThisProgram(processes[i].name)) {
            snapshot.ownProcessId = processes[i].id;
        }
    }
    snapshot.processes = std::move(processes);
    snapshot.services = std::move(services);
    return snapshot;
}

// Recognises the report with the plain-text options, then filters it with a fresh ActivityTable,
// so no activity from another listing carries over.
ListingFacts FactsOfTextReport(Snapshot report, const CSignatureTables& tables, ListingOrigin origin)
{
    Listing listing = RecogniseSnapshot(std::move(report), TextReportOptions(), tables);
    ActivityTable activity;
    FilterListing(listing, tables, activity);
    return FactsOfListing(listing, false, std::move(origin));
}

bool ReadCompareInput(const std::filesystem::path& path, std::wstring shownName, CompareInput& input,
                      std::string& error)
{
    // Passing failure keeps status from throwing. An error other than not-found falls through, and
    // the read below then reports it.
    std::error_code failure;
    const std::filesystem::file_status status = std::filesystem::status(path, failure);
    if (status.type() == std::filesystem::file_type::not_found) {
        error = "no such file";
        return false;
    }
    if (status.type() == std::filesystem::file_type::directory) {
        error = "is a directory, not a listing";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::string bytes(std::istreambuf_iterator<char>(in), {});
    // A file that could not be opened leaves the stream failed without end of file, and that is
    // reported as unreadable.
    if (!in && !in.eof()) {
        error = "cannot be read";
        return false;
    }
    // A file of only blanks and line ends counts as empty; it is not parsed.
    if (bytes.find_first_not_of(" \t\r\n") == std::string::npos) {
        error = "is empty";
        return false;
    }
    // The name as shown is stored before the kind is chosen, so both a JSON listing and a text
    // report carry it.
    input.origin.file = std::move(shownName);
    if (LooksLikeJson(bytes)) {
        ListingFacts facts;
        if (!ReadListingJson(bytes, facts, error)) {
            return false;
        }
        input.origin.kind = "json";
        input.origin.formatVersion = facts.origin.formatVersion;
        input.origin.time = facts.origin.time;
        input.origin.host = facts.origin.host;
        // The version, time and host are copied from the file first; then the whole origin is
        // replaced, so the listing names the file as given and the kind "json".
        facts.origin = input.origin;
        input.listing = std::move(facts);
        return true;
    }
    input.origin.kind = "text";
    // The report is only read here. Recognition happens later, in FactsOfTextReport with the
    // caller's tables.
    input.report = ReadTextReport(bytes);
    return true;
}
