// SPDX-License-Identifier: GPL-2.0-or-later
#include "sources/linux/system/OsRelease.h"

#include <sys/utsname.h>

#include <fstream>
#include <sstream>

#include "text/Utf8.h"

namespace sys {

namespace {

// A value as the shell would read it, for the quoting os-release allows.
std::string Unquoted(std::string_view value)
{
    // Trailing blanks and carriage returns go before the quote check, so a CRLF line such as
    // "Name"\r still loses its quotes.
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r')) {
        value.remove_suffix(1);
    }
    // Single quotes take everything between them literally; no escapes apply.
    if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') {
        return std::string(value.substr(1, value.size() - 2));
    }
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
        std::string text;
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (value[i] == '\\' && i + 1 < value.size() &&
                (value[i + 1] == '$' || value[i + 1] == '"' || value[i + 1] == '`' || value[i + 1] == '\\')) {
                ++i;
            }
            text.push_back(value[i]);
        }
        return text;
    }
    // Unquoted text, or text with mismatched quotes, is returned as it stands after the trim, so a
    // lone leading " is kept.
    return std::string(value);
}

// Binary mode keeps the bytes unchanged; false only when the file cannot be opened.
bool ReadFile(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream read;
    read << in.rdbuf();
    text = read.str();
    return true;
}

}  // namespace

std::string PrettyName(std::string_view osRelease)
{
    constexpr std::string_view kKey = "PRETTY_NAME=";
    std::string found;
    while (!osRelease.empty()) {
        const std::size_t end = osRelease.find('\n');
        std::string_view line = osRelease.substr(0, end);
        // A last line with no newline is taken whole and empties the text, ending the loop.
        osRelease.remove_prefix(end == std::string_view::npos ? osRelease.size() : end + 1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            line.remove_prefix(1);
        }
        // The key must start the line after leading blanks: "PRETTY_NAME =" with a space and
        // "#PRETTY_NAME=" both do not match.
        if (line.starts_with(kKey)) {
            found = Unquoted(line.substr(kKey.size()));  // a later assignment wins, as in the shell
        }
    }
    return found;
}

KernelRelease ReadKernelRelease(const std::string& osReleasePath)
{
    KernelRelease release;
    utsname names{};
    // When uname fails, system and release stay empty and the distribution is still read.
    if (::uname(&names) == 0) {
        release.system = Utf8ToWide(names.sysname);
        release.release = Utf8ToWide(names.release);
    }
    std::string text;
    // The second file is read only when the path is empty and the first one cannot be opened.
    const bool read = osReleasePath.empty() ? ReadFile("/etc/os-release", text) || ReadFile("/usr/lib/os-release", text)
                                            : ReadFile(osReleasePath, text);
    if (read) {
        // The file's bytes are taken as UTF-8.
        release.distribution = Utf8ToWide(PrettyName(text));
    }
    return release;
}

}  // namespace sys
