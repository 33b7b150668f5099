// SPDX-License-Identifier: GPL-2.0-or-later
// The text files of dpkg's database: the status file and the diversions. Text in,
// records out; no I/O, so that they are tested on fixtures and fuzzed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sys {

// One paragraph of the status file, as far as ownership of files needs it.
struct DpkgPackage {
    std::string name;
    std::string architecture;
    // The package's files are on disk (unpacked or further, and not only its
    // configuration files left after a removal).
    bool present = false;
    // Multi-Arch: same; its file list is then named after name and architecture.
    bool multiArchSame = false;
    std::string maintainer;  // the field as it stands, e-mail address included
    std::string summary;     // the first line of the description
};

// The paragraphs of a status file that name a package, in file order. Lines without a
// field name and a lone carriage return at a line's end are tolerated.
std::vector<DpkgPackage> ParseDpkgStatus(std::string_view text);

// One diversion: a package other than holder that installs from gets it at to instead.
// holder is empty for a local diversion (":"), which diverts every package's file.
struct DpkgDiversion {
    std::string from;
    std::string to;
    std::string holder;
};

// The diversions file: three lines per diversion (from, to, holder). An unfinished
// last entry is dropped.
std::vector<DpkgDiversion> ParseDpkgDiversions(std::string_view text);

// The person or team of a Maintainer field without the e-mail address: "Jane Doe
// <jane@example.org>" gives "Jane Doe"; quotes around the name go. A field that is an
// address alone gives the address without its brackets.
std::string MaintainerName(std::string_view maintainer);

// One line of a package's md5sums file: 32 hex digits, blanks (or a blank and the "*"
// of md5sum's binary mode), and the file's name as the package lists it, without its
// first "/" ("usr/bin/sleep"; "./" or "/" before it is taken off too). False for a line
// that is none.
bool ParseMd5sumsLine(std::string_view line, std::string_view& md5, std::string_view& path);

// The name of a package's file list in dpkg's info directory ("bash.list",
// "libc6:amd64.list").
std::string DpkgListName(const DpkgPackage& package);

}  // namespace sys
