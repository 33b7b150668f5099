// SPDX-License-Identifier: GPL-2.0-or-later
// The user's signature files: rows to append to the recognition tables. Plain UTF-8
// text, one row per line, columns separated by tabs:
//
//   table <TAB> fragment <TAB> label [<TAB> match kind]
//
// table is firewall, antivirus, antispyware, company or service; the label is the
// product label, a company's alias (may be empty) or a service's vendor label; the
// match kind is substring (the default), whole or prefix, read as the built-in rows
// read it (see MatchKind). Blanks belong to the columns: "Sophos " is not "Sophos".
// Lines that start with "#" and empty lines are skipped. A file is taken whole or not
// at all: the first bad line refuses it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "recognition/SignatureTables.h"

struct SignatureFileRow {
    SignatureTable table;
    SignatureRow row;
    std::size_t line = 0;  // in its file, from 1
};

// A text longer than a record holds can never be matched, nor shown whole.
constexpr std::size_t kSignatureTextLimit = 255;
// More than any list of products needs; keeps a device or a wrong file from being read
// without end.
constexpr std::size_t kSignatureFileLimit = 4 * 1024 * 1024;

// Reads the rows of a file's text in order. On a bad line returns false with its
// number (from 1) and the reason, and leaves rows as they were.
bool ParseSignatureText(std::string_view text, std::vector<SignatureFileRow>& rows, std::size_t& badLine,
                        std::wstring& reason);

// What became of a file that was not read.
enum class SignatureFileOutcome {
    Read,
    Missing,      // it is not there (nor its folder)
    Unreachable,  // it, or a folder on its way, may not be read by this user
    Refused,      // it is there but cannot be taken: a folder, too large, unreadable, a bad line
};

// Reads a file and appends its rows. On failure returns false with one message that
// names the file and, for a bad line, its number ("FILE:LINE: reason"), and the
// outcome that tells why; rows stay as they were. The user's own file may be missing
// or out of reach without that being an error.
bool ReadSignatureFile(const std::filesystem::path& file, std::vector<SignatureFileRow>& rows, std::wstring& message,
                       SignatureFileOutcome& outcome);

// A path as text for a message.
std::wstring PathText(const std::filesystem::path& path);
