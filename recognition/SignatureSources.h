// SPDX-License-Identifier: GPL-2.0-or-later
// Where the rows after the given ones come from, and the one place that decides their
// order: the given rows, the built-in rows of today's products, the files named on the
// command line in their order, then the user's own file.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "recognition/SignatureTables.h"

// An environment variable as wide text; empty when it is not set.
using EnvironmentLookup = std::function<std::wstring(const wchar_t* name)>;

// The program's own environment.
std::wstring ProcessEnvironment(const wchar_t* name);

struct SignatureSources {
    bool givenOnly = false;                    // the given rows and nothing else
    std::vector<std::filesystem::path> files;  // must exist and be good
    bool userFile = true;                      // read the user's own file when it is there
    EnvironmentLookup environment = ProcessEnvironment;  // where the user's own file is found
};

// The user's own file: %APPDATA%\Kestrove\signatures.tsv on Windows; elsewhere
// $XDG_CONFIG_HOME/kestrove/signatures.tsv, or $HOME/.config/kestrove/signatures.tsv
// when XDG_CONFIG_HOME is unset, empty or not absolute (as the XDG base directories
// say). Empty when the environment tells no folder.
std::filesystem::path UserSignatureFile(const EnvironmentLookup& environment = ProcessEnvironment);
std::filesystem::path XdgSignatureFile(const EnvironmentLookup& environment = ProcessEnvironment);
std::filesystem::path AppDataSignatureFile(const EnvironmentLookup& environment = ProcessEnvironment);

// The tables for the sources, or nothing with one message naming the file (and the
// line) that was refused. A refused file loads no row of any file. The user's own file
// is skipped when it is not there, and, with one warning naming it, when it cannot be
// reached (a HOME left pointing at another user's folder); a file given by name, or
// one that is there and damaged, is refused. A row that repeats one before it (the
// same table, fragment as it is matched, label and match kind) would show its finding
// twice: it is left out, with a warning naming its file and line put in warnings.
std::optional<CSignatureTables> BuildSignatureTables(const SignatureSources& sources, std::wstring& message,
                                                     std::vector<std::wstring>* warnings = nullptr);
