// SPDX-License-Identifier: GPL-2.0-or-later
#include "sources/linux/packages/DpkgParsers.h"

#include "text/AsciiCase.h"

namespace sys {

namespace {

// Strips spaces and tabs from the front, and spaces, tabs and carriage returns from the back, so
// the "\r" of a CRLF line goes but a leading one stays.
std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

// Field names compare without regard to case (they are ASCII).
bool SameName(std::string_view a, std::string_view b)
{
    return EqualsIgnoringAsciiCase(a, b);
}

// Takes the next line off text, without its line feed.
std::string_view NextLine(std::string_view& text)
{
    // With no line feed left, the whole rest is the line and text becomes empty; a final "\n" also
    // leaves text empty, so callers looping on !text.empty() never see an extra empty line.
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    return line;
}

// The third word of "want flag status".
bool FilesPresent(std::string_view status)
{
    // Skips two blank-separated words, splitting on spaces only: "install ok installed" leaves
    // "installed" and gives true. A value with fewer than three words gives false.
    std::string_view rest = Trim(status);
    for (int word = 0; word < 2; ++word) {
        const std::size_t blank = rest.find(' ');
        if (blank == std::string_view::npos) {
            return false;
        }
        rest = Trim(rest.substr(blank + 1));
    }
    return !rest.empty() && rest != "not-installed" && rest != "config-files";
}

}  // namespace

std::vector<DpkgPackage> ParseDpkgStatus(std::string_view text)
{
    std::vector<DpkgPackage> packages;
    DpkgPackage current;
    bool any = false;
    // A paragraph is kept only if it had at least one field line and a non-empty Package name;
    // duplicate names are kept as separate entries. The state is reset either way.
    const auto finish = [&] {
        if (any && !current.name.empty()) {
            packages.push_back(std::move(current));
        }
        current = DpkgPackage{};
        any = false;
    };
    while (!text.empty()) {
        const std::string_view line = NextLine(text);
        if (Trim(line).empty()) {
            finish();
            continue;
        }
        // Continuation lines are skipped before the colon search, so a colon in a continued
        // Description is never read as a field.
        if (line.front() == ' ' || line.front() == '\t') {
            continue;  // a continuation: only first lines are wanted
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        // Any field line counts, known or not, so a paragraph with only unknown fields still
        // passes the first test in finish.
        any = true;
        const std::string_view name = line.substr(0, colon);
        const std::string_view value = Trim(line.substr(colon + 1));
        if (SameName(name, "Package")) {
            current.name = value;
        } else if (SameName(name, "Architecture")) {
            current.architecture = value;
        } else if (SameName(name, "Status")) {
            current.present = FilesPresent(value);
        } else if (SameName(name, "Multi-Arch")) {
            current.multiArchSame = value == "same";
        } else if (SameName(name, "Maintainer")) {
            current.maintainer = value;
        } else if (SameName(name, "Description")) {
            current.summary = value;
        }
    }
    // Flushes a last paragraph that has no blank line after it.
    finish();
    return packages;
}

std::vector<DpkgDiversion> ParseDpkgDiversions(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        lines.push_back(Trim(NextLine(text)));
    }
    std::vector<DpkgDiversion> diversions;
    for (std::size_t i = 0; i + 3 <= lines.size(); i += 3) {
        if (lines[i].empty() || lines[i + 1].empty() || lines[i + 2].empty()) {
            continue;
        }
        DpkgDiversion diversion;
        diversion.from = lines[i];
        diversion.to = lines[i + 1];
        diversion.holder = lines[i + 2] == ":" ? "" : std::string(lines[i + 2]);
        diversions.push_back(std::move(diversion));
    }
    return diversions;
}

std::string MaintainerName(std::string_view maintainer)
{
    std::string_view text = Trim(maintainer);
    // The last "<" splits the field, so any earlier "<" stays in the name. Without a ">", the
    // address runs to the end.
    const std::size_t open = text.rfind('<');
    std::string_view name = text;
    std::string_view address;
    if (open != std::string_view::npos) {
        name = Trim(text.substr(0, open));
        address = text.substr(open + 1);
        address = address.substr(0, address.find('>'));
    }
    // Surrounding quotes are removed and the inside trimmed again. If nothing is left of the name,
    // the trimmed address is returned instead.
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
        name = Trim(name.substr(1, name.size() - 2));
    }
    return std::string(name.empty() ? Trim(address) : name);
}

bool ParseMd5sumsLine(std::string_view line, std::string_view& md5, std::string_view& path)
{
    if (line.ends_with('\r')) {
        line.remove_suffix(1);
    }
    constexpr std::size_t kDigits = 32;
    // Needs at least 34 characters: 32 digits, a blank at index 32, and one or more characters
    // after it.
    if (line.size() <= kDigits + 1 || (line[kDigits] != ' ' && line[kDigits] != '\t')) {
        return false;
    }
    for (std::size_t i = 0; i < kDigits; ++i) {
        const char c = line[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    md5 = line.substr(0, kDigits);
    std::string_view rest = line.substr(kDigits);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) {
        rest.remove_prefix(1);
    }
    if (rest.starts_with('*')) {
        rest.remove_prefix(1);
    }
    if (rest.starts_with("./")) {
        rest.remove_prefix(2);
    }
    while (rest.starts_with('/')) {
        rest.remove_prefix(1);
    }
    path = rest;
    return !path.empty();
}

std::string DpkgListName(const DpkgPackage& package)
{
    // Multi-Arch same with no Architecture field falls back to the plain "name.list".
    if (package.multiArchSame && !package.architecture.empty()) {
        return package.name + ":" + package.architecture + ".list";
    }
    return package.name + ".list";
}

}  // namespace sys
